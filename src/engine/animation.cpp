// Keyframed animator states and particle systems, advanced on game time.
#include <algorithm>
#include <cmath>

#include "engine/engine_impl.h"
#include "platform/animation.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace lb {

namespace {
// Values between two keys are interpolated linearly; outside the keys the first or last value
// holds. Keys must be in rising time order. Keys (0, 10) and (2, 20) at t = 0.5 give k = 0.25 and
// a result of 12.5.
float sample(const std::vector<Keyframe>& keys, float t) {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        // Two keys at the same time make a step: at exactly that time the earlier one still
        // counts, just after it the later one.
        if (t <= keys[i].time) {
            const Keyframe& a = keys[i - 1];
            const Keyframe& b = keys[i];
            const float span = b.time - a.time;
            const float k = span > 0 ? (t - a.time) / span : 1;
            return a.value + (b.value - a.value) * k;
        }
    }
    return keys.back().value;
}
}  // namespace

void Animator::add_state(std::string name, AnimationClip clip) {
    const int i = find(name);
    auto c = std::make_shared<const AnimationClip>(std::move(clip));
    // Replacing in place keeps the state's index, so current_ stays valid. The old clip lives on
    // while advance() still holds it.
    if (i >= 0) states_[size_t(i)].clip = std::move(c);
    else states_.push_back({std::move(name), std::move(c)});
}

int Animator::find(std::string_view name) const {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].name == name) return int(i);
    return -1;
}

bool Animator::has_state(std::string_view s) const { return find(s) >= 0; }

const std::string& Animator::current_state() const {
    static const std::string none;
    return current_ >= 0 ? states_[size_t(current_)].name : none;
}

void Animator::on_setup() {
    // A state that play() started before setup is kept.
    if (!default_state.empty() && current_ < 0) play(default_state);
}

void Animator::bind() {
    // Remember the rest pose of every object a track moves, once.
    for (const auto& st : states_) {
        for (const auto& tr : st.clip->tracks) {
            // An empty target means the animator's own object. A child that does not exist is
            // skipped here and in apply().
            Object* target = tr.target.empty() ? &object() : object().find_child(tr.target);
            if (!target) continue;
            bool known = false;
            // Several tracks and states may move one object, but it gets a single rest pose.
            for (const auto& b : bindings_) known = known || b.target == target;
            if (!known) bindings_.push_back({target, target->transform.position, target->transform.scale, target->transform.rotation});
        }
    }
    bound_ = true;
}

void Animator::play(std::string_view state) {
    const int i = find(state);
    // An unknown name leaves the running state untouched.
    if (i < 0) return;
    // Binding has to come before the first apply(), or an animated pose would be stored as the
    // rest pose.
    if (!bound_) bind();
    current_ = i;
    time_ = 0;
    next_event_ = 0;
    // Back to the rest pose so that a new state starts clean.
    for (const auto& b : bindings_) {
        b.target->transform.position = b.base_position;
        b.target->transform.scale = b.base_scale;
        b.target->transform.rotation = b.base_rotation;
    }
    // Shows the pose at time 0 at once, without waiting for the next advance().
    apply();
}

// The pose is computed afresh from time_, so calling this twice changes nothing. When two tracks
// drive the same property of one object, the later track wins.
void Animator::apply() {
    if (current_ < 0) return;
    const AnimationClip& clip = *states_[size_t(current_)].clip;
    for (const auto& tr : clip.tracks) {
        Object* target = tr.target.empty() ? &object() : object().find_child(tr.target);
        if (!target) continue;
        const Binding* base = nullptr;
        for (const auto& b : bindings_) if (b.target == target) base = &b;
        const float v = sample(tr.keys, time_);
        switch (tr.property) {
            // Offsets add to the rest pose, not to the current position: rest x 100 and a sample
            // of 5 give 105 on every call. Scale and rotation replace the value outright.
            case TrackProperty::OffsetX: if (base) target->transform.position.x = base->base_position.x + v; break;
            case TrackProperty::OffsetY: if (base) target->transform.position.y = base->base_position.y + v; break;
            case TrackProperty::Scale: target->transform.scale = {v, v}; break;
            case TrackProperty::ScaleX: target->transform.scale.x = v; break;
            case TrackProperty::ScaleY: target->transform.scale.y = v; break;
            case TrackProperty::Rotation: target->transform.rotation = v; break;
            case TrackProperty::Alpha:
                if (auto* img = target->get<Image>()) img->color.a = v;
                if (auto* txt = target->get<Text>()) txt->color.a = v;
                break;
            case TrackProperty::Tint:
                if (auto* img = target->get<Image>()) img->color.r = img->color.g = img->color.b = v;
                break;
        }
    }
    if (!clip.frames.empty()) {
        if (auto* img = object().get<Image>()) {
            Sprite s = clip.frames.front().sprite;
            // The last frame whose time has come wins, so frames must be in time order. Before the
            // first frame's time the first sprite is shown.
            for (const auto& f : clip.frames) if (f.time <= time_ + 1e-6f) s = f.sprite;
            img->sprite = s;
        }
    }
}

void Animator::advance(float dt) {
    if (current_ < 0) return;
    // The state may change from inside an event; re-read it each pass.
    time_ += dt;
    // Each pass handles one loop wrap or one change of state. The limit of 8 keeps very short or
    // zero-length clips that lead to each other from hanging the frame.
    for (int guard = 0; guard < 8 && current_ >= 0; ++guard) {
        const int state = current_;
        auto clip = states_[size_t(state)].clip;   // keeps it alive across events
        while (next_event_ < clip->events.size() && clip->events[next_event_].time <= time_ + 1e-6f) {
            const std::string& fn = clip->events[next_event_].function;
            // Stepped before the event is sent, because a handler that calls play() resets
            // next_event_ to 0 and that reset must survive.
            ++next_event_;
            object().send_event(fn);
            // play() on the same state leaves current_ equal, so a time_ of 0 is what gives the
            // restart away.
            if (current_ != state || time_ == 0) { apply(); return; }   // the event switched the state
        }
        if (time_ < clip->duration) break;
        if (clip->loop && clip->duration > 0) {
            // With a duration of 2 and a time of 4.5 this gives 0.5. Events up to 0.5 then fire in
            // the next pass.
            time_ = std::fmod(time_, clip->duration);
            next_event_ = 0;
            continue;
        }
        if (!clip->next.empty() && find(clip->next) >= 0) {
            // The overshoot is read before play() zeroes time_: a clip of 1 s reached at 1.25 s
            // starts the next state at 0.25 s.
            const float over = time_ - clip->duration;
            play(clip->next);
            time_ = over;
            continue;
        }
        // A clip with nowhere to go holds its last pose, and next_event_ stays past its events so
        // they do not fire again.
        time_ = clip->duration;
        break;
    }
    apply();
}

// --- particles ---------------------------------------------------------------

namespace {
// Particles have their own generator so that effects never shift the
// game's random sequence.
uint32_t particle_rng() {
    static uint32_t s = 0x9e3779b9u;
    // Xorshift never leaves zero once there, so the seed must not be 0. A fixed seed gives the
    // same sequence in each run.
    s ^= s << 13; s ^= s >> 17; s ^= s << 5;
    return s;
}
// The top 24 bits fit a float exactly and make a fraction from 0 to just under 1.
float frand(float lo, float hi) { return lo + (hi - lo) * float(particle_rng() >> 8) / float(1u << 24); }
}  // namespace

void ParticleSystem::on_setup() {
    // The pool gets its size here, at least one slot, and emitting never grows it.
    particles_.assign(size_t(capacity > 0 ? capacity : 1), Particle{});
}

void ParticleSystem::play() {
    ++play_count_;
    if (particles_.empty()) on_setup();
    // A looping system gives its burst and then keeps emitting; any other gives the burst alone.
    emitting_ = looping;
    emit(burst);
}

void ParticleSystem::stop() { emitting_ = false; }

// Fills dead slots only. When the pool is full, the rest of n is dropped.
void ParticleSystem::emit(int n) {
    for (auto& p : particles_) {
        if (n <= 0) break;
        if (p.alive) continue;
        const float a = frand(angle_min, angle_max) * 3.14159265f / 180.0f;
        const float sp = frand(speed_min, speed_max);
        p.pos = {0, 0};
        p.vel = {std::cos(a) * sp, std::sin(a) * sp};
        p.age = 0;
        // A lifetime of 2 gives lives between 1.6 and 2.4, so a burst does not vanish all at once.
        p.life = lifetime * frand(0.8f, 1.2f);
        p.rotation = frand(0, 360);
        p.color = start_color;
        p.alive = true;
        --n;
    }
}

void ParticleSystem::simulate(float dt) {
    if (emitting_ && looping) {
        emit_accumulator_ += rate * dt;
        const int n = int(emit_accumulator_);
        // The fraction carries over: a rate of 50 at dt 0.016 adds 0.8, so the first step emits
        // nothing and the second, at 1.6, emits one and keeps 0.6.
        emit_accumulator_ -= float(n);
        if (n > 0) emit(n);
    }
    // Turning looping off in mid-play ends the emission; living particles still run out their
    // time.
    if (!looping) emitting_ = false;
    for (auto& p : particles_) {
        if (!p.alive) continue;
        p.age += dt;
        if (p.age >= p.life) { p.alive = false; continue; }
        p.vel.y += gravity * dt;
        p.pos = p.pos + p.vel * dt;
        p.rotation += spin * dt;
    }
}

}  // namespace lb
