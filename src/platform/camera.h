// The world camera: an orthographic view that pans over the world layer.
#pragma once
#include "platform/engine.h"

namespace lb {

// Put on a World-layer object; the object's position is the camera's.
class Camera : public Component {
public:
    float view_height = 1920;   // world units shown from the bottom to the top of the screen
    Color clear_color{0.05f, 0.04f, 0.09f, 1};
};

}  // namespace lb
