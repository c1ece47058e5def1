// The scene engine as the game sees it: objects, components, checked
// references, scenes and the build list.
//
//   Handle / Ref<T>     generational references that read as absent once
//                       their object is destroyed
//   Object              name, active flag, transform, children, components
//   Component           the five hooks (set-up, start, frame, fixed step,
//                       app pause) plus named events and timed routines
//   create/destroy/keep_across_loads/find_object(s)
//   load_scene / load_scene_async / active_scene_*
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace lb {

class Object;
class Component;
class Animator;
class Button;
class Camera;
class Image;
class ParticleSystem;
class Text;

// What the engine files a component under when it is added: the engine's
// own kinds it looks for every frame, and the hooks the component's class
// overrides (a frame calls only those).
namespace kinds {
inline constexpr uint16_t button = 1 << 0;
inline constexpr uint16_t image = 1 << 1;
inline constexpr uint16_t text = 1 << 2;
inline constexpr uint16_t particles = 1 << 3;
inline constexpr uint16_t animator = 1 << 4;
inline constexpr uint16_t camera = 1 << 5;
inline constexpr uint16_t update = 1 << 6;
inline constexpr uint16_t fixed_update = 1 << 7;
inline constexpr uint16_t app_pause = 1 << 8;
inline constexpr uint16_t focus = 1 << 9;

template <class T>
constexpr uint16_t of() {
    uint16_t k = 0;
    if constexpr (std::is_base_of_v<Button, T>) k |= button;
    if constexpr (std::is_base_of_v<Image, T>) k |= image;
    if constexpr (std::is_base_of_v<Text, T>) k |= text;
    if constexpr (std::is_base_of_v<ParticleSystem, T>) k |= particles;
    if constexpr (std::is_base_of_v<Animator, T>) k |= animator;
    if constexpr (std::is_base_of_v<Camera, T>) k |= camera;
    // A hook still named from Component is its empty default.
    if constexpr (!std::is_same_v<decltype(&T::on_update), void (Component::*)()>) k |= update;
    if constexpr (!std::is_same_v<decltype(&T::on_fixed_update), void (Component::*)()>) k |= fixed_update;
    if constexpr (!std::is_same_v<decltype(&T::on_app_pause), void (Component::*)(bool)>) k |= app_pause;
    if constexpr (!std::is_same_v<decltype(&T::on_focus), void (Component::*)(bool)>) k |= focus;
    return k;
}

// The engine kind that is exactly T (get<T> then reads the flags), or 0.
template <class T>
constexpr uint16_t exactly() {
    if constexpr (std::is_same_v<T, Button>) return button;
    else if constexpr (std::is_same_v<T, Image>) return image;
    else if constexpr (std::is_same_v<T, Text>) return text;
    else if constexpr (std::is_same_v<T, ParticleSystem>) return particles;
    else if constexpr (std::is_same_v<T, Animator>) return animator;
    else if constexpr (std::is_same_v<T, Camera>) return camera;
    else return 0;
}
}  // namespace kinds

// Slot index + generation. Index 0 is "none".
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    constexpr bool operator==(const Handle&) const = default;
    constexpr explicit operator bool() const { return index != 0; }
};

Object* resolve(Handle h);            // the live object, or nullptr once destroyed
inline bool is_alive(Handle h) { return resolve(h) != nullptr; }

enum class Layer : uint8_t {
    Ui,     // canvas units, 1080 x 1920, origin bottom-left, y up
    World,  // world units drawn through the camera (same scale as the canvas)
};

struct Transform {
    Vec3 position;              // local, relative to the parent (the pivot point)
    Vec2 size{100, 100};        // rectangle / sprite size
    Vec2 scale{1, 1};           // applies to the subtree
    float rotation = 0;         // degrees, counter-clockwise, this object only
    Vec2 pivot{0.5f, 0.5f};     // which point of the rectangle sits at `position`
};

class Object {
public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object();

    const std::string& name() const { return name_; }
    Handle handle() const { return handle_; }
    Layer layer() const { return layer_; }

    bool active_self() const { return active_; }
    bool active_in_hierarchy() const;
    void set_active(bool on);
    bool pending_destroy() const { return pending_destroy_; }

    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    Object* find_child(std::string_view name) const;   // direct or deeper, first match

    Transform transform;
    Vec3 world_position() const;
    void set_world_position(Vec3 p);
    Vec2 world_scale() const;

    template <class T, class... Args>
    T* add(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        attach(std::move(c), kinds::of<T>());
        return raw;
    }
    template <class T>
    T* get() const;   // its first component that is a T
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    uint16_t kinds() const { return kinds_; }   // what its components are filed under, together

    // Calls on_event(name) of every component until one handles it. Used by
    // animation events and by authored bindings.
    bool send_event(std::string_view name);

private:
    friend class Engine;
    Object(std::string name, Layer layer);
    void attach(std::unique_ptr<Component> c, uint16_t kinds);

    std::string name_;
    Handle handle_;
    Layer layer_;
    bool active_ = true;
    bool pending_destroy_ = false;
    bool persistent_ = false;
    uint16_t kinds_ = 0;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

class Component {
public:
    virtual ~Component();
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    bool enabled = true;

    // Hooks. Set-up runs when the object is first active (for a loaded scene,
    // every set-up runs before any start); start runs before the first frame
    // step; inactive objects get no steps.
    virtual void on_setup() {}
    virtual void on_start() {}
    virtual void on_update() {}
    virtual void on_fixed_update() {}
    virtual void on_app_pause(bool /*paused*/) {}
    // A desktop window lost or regained the keyboard (alt-tab). Unlike an
    // app pause it is no trip to the background: audio keeps running.
    virtual void on_focus(bool /*has_focus*/) {}
    // A named operation called by an animation event or a binding. Returns
    // whether this component knows the name.
    virtual bool on_event(std::string_view /*name*/) { return false; }

    // Timed routines belong to the component that starts them: the first
    // segment runs at once, the rest is resumed by the engine between frames,
    // and all of them end with the component. A routine does not advance
    // while its object is inactive.
    RoutineHandle start_routine(Routine routine);
    void stop_routine(RoutineHandle& handle);   // no-op for a finished or empty handle
    void stop_all_routines();
    bool routine_running(const RoutineHandle& handle) const;

    uint16_t kinds() const { return kinds_; }   // filed under at add (kinds::)

private:
    friend class Engine;
    friend class Object;
    Object* object_ = nullptr;
    uint16_t kinds_ = 0;
    bool setup_done_ = false;
    bool started_ = false;
};

template <class T>
T* Object::get() const {
    if constexpr (constexpr uint16_t k = kinds::exactly<T>(); k != 0) {
        for (auto& c : components_)
            if (c->kinds() & k) return static_cast<T*>(c.get());
    } else {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

// Checked reference to an object, a component of one, or an interface such a
// component implements. It stores the pointer with the owner's handle, and
// reads as empty once the owner has been destroyed (the end-of-frame
// destroy, not the request).
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (!p) return;
        if constexpr (std::is_base_of_v<Object, T>) {
            owner_ = p->handle();
        } else if constexpr (requires { p->object(); }) {
            owner_ = p->object().handle();
        } else {
            // An interface a component implements (a listener): the
            // component it lives on owns it.
            if (auto* c = dynamic_cast<Component*>(p)) owner_ = c->object().handle();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

    T* get() const { return (ptr_ && resolve(owner_)) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    Handle owner() const { return owner_; }

private:
    T* ptr_ = nullptr;
    Handle owner_;
};

// --- objects -------------------------------------------------------------

// Creates an object in the scene being built or, at run time, in the active
// scene. A component added to a live active object gets its set-up at once.
Object* create_object(std::string_view name, Layer layer = Layer::Ui, Object* parent = nullptr);
void destroy(Object* object);                 // at the end of the frame, with its children
void keep_across_loads(Object* object);       // moves its root to the persistent scene

// Every component of the live objects, in creation order (active objects,
// destroy not requested). Meant for set-up code, not for per-frame use.
std::vector<Component*> all_live_components();

template <class T>
std::vector<T*> find_objects_of_type() {
    std::vector<T*> out;
    for (Component* c : all_live_components())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}
template <class T>
T* find_object_of_type() {
    for (Component* c : all_live_components())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}
Object* find_object(std::string_view name);   // first live active object with that name

// --- scenes --------------------------------------------------------------

// Asynchronous load in flight. Copyable; all copies see the same load.
class AsyncLoad {
public:
    AsyncLoad() = default;
    float progress() const;   // 0..1; 0.9 while the scene waits for activation, 1 when done
    bool done() const;        // the new scene is the active scene
    bool valid() const { return state_ != nullptr; }
    struct State;
    explicit AsyncLoad(std::shared_ptr<State> s) : state_(std::move(s)) {}
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

void load_scene(int build_index);               // switch at the end of this frame
AsyncLoad load_scene_async(int build_index);    // assets decoded off the frame loop
int active_scene_index();
const std::string& active_scene_name();
int scene_count();                              // length of the build list

}  // namespace lb
