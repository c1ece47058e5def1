// Slides the match camera towards whichever side is singing.
#pragma once

#include <string_view>

#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/math.h"

class Player_Behaviour;
class Character_Behaviour;

class Camera_Controller : public lb::Component {
public:
    lb::Ref<lb::Camera> main_camera;
    lb::Ref<Player_Behaviour> player;
    lb::Ref<Character_Behaviour> enemie;
    float speed = 0;
    bool move_to = false;
    bool still = false;   // reduce motion: the camera never turns to a singer
    // Requests change only x; y and z keep the values set here.
    lb::Vec3 end_pos{0, 0, -10};
    lb::Vec3 start_pos{0, 0, -10};

    void Move_Camera_To_Player();
    void Move_Camera_To_Enemie();
    void Camera_Back_To_Place();
    void on_update() override;
    bool on_event(std::string_view name) override;
};
