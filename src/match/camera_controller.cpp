/*
 * Slides the camera to a target held in end_pos. The move calls only set the target's x and raise
 * move_to; on_update then takes one step a frame and lowers the flag when x arrives, so a new call
 * in mid-slide simply redirects it.
 */
#include "match/camera_controller.h"

#include "match/character_behaviour.h"
#include "match/player_behaviour.h"
#include "platform/time.h"

void Camera_Controller::Move_Camera_To_Player() {
    if (!player || !main_camera || still) return;
    end_pos.x = player->object().world_position().x;
    if (main_camera->object().world_position().x != end_pos.x) move_to = true;
}

void Camera_Controller::Move_Camera_To_Enemie() {
    if (!enemie || !main_camera || still) return;
    end_pos.x = enemie->object().world_position().x;
    if (main_camera->object().world_position().x != end_pos.x) move_to = true;
}

void Camera_Controller::Camera_Back_To_Place() {
    end_pos.x = 0;
    move_to = true;
}

void Camera_Controller::on_update() {
    if (!move_to || !main_camera) return;
    lb::Object& cam = main_camera->object();
    // The whole target is used, so y and z settle on end_pos as well.
    const lb::Vec3 p = lb::move_towards(cam.world_position(), end_pos, speed * lb::Time::delta());
    cam.set_world_position(p);
    // The exact compare relies on move_towards returning the target itself once it is within a
    // step; at speed 5 and a 0.02 s frame, a step is 0.1.
    if (p.x == end_pos.x) move_to = false;
}

bool Camera_Controller::on_event(std::string_view name) {
    if (name == "Move_Camera_To_Player") { Move_Camera_To_Player(); return true; }
    if (name == "Move_Camera_To_Enemie") { Move_Camera_To_Enemie(); return true; }
    if (name == "Camera_Back_To_Place") { Camera_Back_To_Place(); return true; }
    return false;
}
