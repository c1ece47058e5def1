// The one live copy of an ad component, kept across scene loads. A copy
// that wakes while another lives destroys itself; Instance() makes one on
// a fresh persistent object named T::kHolderName when none exists.
#pragma once

#include "platform/engine.h"

namespace lb {

template <class T>
class PersistentInstance : public Component {
public:
    static inline Ref<Object> tmp;   // holder made by Instance when none existed
    static inline Ref<T> instance;           // the registered copy

    // The registered copy, else any live one, else a new one. Null only
    // without an engine.
    static T* Instance() {
        if (T* t = instance.get()) return t;
        if (T* t = find_object_of_type<T>()) return t;
        Object* holder = create_object(T::kHolderName);
        if (!holder) return nullptr;
        keep_across_loads(holder);
        tmp = holder;
        T* t = holder->add<T>();   // set-up (registration) runs here
        if (!instance) {
            instance = t;
            registered_ = t;
        }
        return t;
    }

    void on_setup() override {
        if (find_objects_of_type<T>().size() >= 2) {
            destroy(&object());
            return;
        }
        keep_across_loads(&object());
        instance = static_cast<T*>(this);
        registered_ = this;
    }

protected:
    PersistentInstance() = default;
    // The statics outlive the engine (and tests make many): never leave
    // them pointing at a copy that is gone.
    ~PersistentInstance() override {
        if (registered_ == this) {
            registered_ = nullptr;
            instance = nullptr;
            tmp = nullptr;
        }
    }

private:
    static inline const PersistentInstance* registered_ = nullptr;   // raw twin of `instance`
};

}  // namespace lb
