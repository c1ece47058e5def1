// SDL events into engine input, on SDL's dummy video driver (no display):
// key repeat and doubled lane keys, mouse against touch, one press and one
// release per finger, the pause/resume pairs, and overlays taking pointers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "sdl/sdl_backend.h"

using namespace lb;
using namespace lb::sdl;
using Type = InputEvent::Type;

namespace {

// Drives the SDL backend with hand-built SDL events and checks the engine input that comes out.
// The fixture's static helpers put keys, mouse buttons, fingers and window changes on SDL's queue;
// nothing is translated until frame() runs the backend's begin_frame and returns that frame's
// events, so a test queues first and pumps afterwards. The backend remembers what is held from one
// frame to the next, and most cases rest on that memory. The SdlKeys tests need no backend: they
// call the two mapping functions directly with a binding table. Two small overlays stand in for
// layers that claim input before the game.
class SdlInput : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before the backend is created, since SDL reads this variable when its video
        // starts. The 1 replaces a value already set in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SdlBackendOptions o;
        // Half the 1080 by 1920 canvas in both directions, so the picture fills the window without
        // bars and a finger at x 0.25 lands on canvas x 270.
        o.width = 540;
        o.height = 960;
        o.mute = true;
        std::string error;
        bool no_display = false;
        backend = SdlBackend::create(o, error, no_display);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use backend
        // without a null check.
        ASSERT_TRUE(backend) << error;
        // The tests count events exactly, so start-up events have to be drained here or the first
        // frame() of a test could return extras.
        frame();   // whatever SDL says about the new window
    }

    // Starts from an empty vector, so the sizes the tests check are those of this one frame, not a
    // running total.
    std::vector<InputEvent> frame() {
        std::vector<InputEvent> ev;
        backend->begin_frame(ev);
        return ev;
    }

    // sym stays unknown unless a test gives it: lanes are found by the key's position (scancode),
    // while Pause also goes by the letter the layout yields.
    static void key(SDL_Scancode sc, bool down, bool repeat = false, SDL_Keycode sym = SDLK_UNKNOWN) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // x and y are window pixels from the top left. which tells a real mouse, 0 here, from the
    // mouse events SDL makes out of touches, which carry SDL_TOUCH_MOUSEID.
    static void mouse(bool down, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // x and y are fractions of the window, 0 to 1 from the top left, as SDL reports touches; not
    // pixels as in mouse().
    static void finger(SDL_FingerID id, bool down, float x, float y) {
        SDL_Event e{};
        e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
    }
    // Queues the notice alone; the window itself is not minimised, hidden or focused by it.
    static void window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    // gtest builds a new fixture for each test, so keys or fingers still held at the end of one
    // test do not reach the next.
    std::unique_ptr<SdlBackend> backend;
};

TEST(SdlKeys, KeyboardAndPadMapping) {
    // Order counts: the lane or main action comes first and the menu key second. Rows with
    // Key::None twice expect a count of 0.
    const struct { SDL_Scancode sc; SDL_Keycode kc; Key first, second; } table[] = {
        {SDL_SCANCODE_D, SDLK_d, Key::Lane1, Key::None}, {SDL_SCANCODE_F, SDLK_f, Key::Lane2, Key::None},
        {SDL_SCANCODE_J, SDLK_j, Key::Lane3, Key::None}, {SDL_SCANCODE_K, SDLK_k, Key::Lane4, Key::None},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, Key::Lane1, Key::NavLeft}, {SDL_SCANCODE_DOWN, SDLK_DOWN, Key::Lane2, Key::NavDown},
        {SDL_SCANCODE_UP, SDLK_UP, Key::Lane3, Key::NavUp}, {SDL_SCANCODE_RIGHT, SDLK_RIGHT, Key::Lane4, Key::NavRight},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, Key::Escape, Key::Back},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, Key::Confirm, Key::None}, {SDL_SCANCODE_SPACE, SDLK_SPACE, Key::Confirm, Key::None},
        {SDL_SCANCODE_P, SDLK_p, Key::Pause, Key::None},
        {SDL_SCANCODE_SEMICOLON, SDLK_p, Key::Pause, Key::None},   // P where the layout puts it
        {SDL_SCANCODE_R, SDLK_r, Key::Restart, Key::None},
        {SDL_SCANCODE_A, SDLK_a, Key::None, Key::None},
    };
    for (const auto& row : table) {
        Key out[2] = {Key::None, Key::None};
        const int n = keys_for_scancode(row.sc, row.kc, KeyBindings::defaults(), out);
        // The two comparisons add up as 0 or 1 each: Left gives 1 + 1 = 2, D gives 1 + 0 = 1, A
        // gives 0.
        EXPECT_EQ(n, (row.first != Key::None) + (row.second != Key::None)) << SDL_GetScancodeName(row.sc);
        EXPECT_EQ(out[0], n ? row.first : Key::None) << SDL_GetScancodeName(row.sc);
        if (n == 2) {
            EXPECT_EQ(out[1], row.second) << SDL_GetScancodeName(row.sc);
        }
    }

    const struct { SDL_GameControllerButton b; Key first, second; } pad[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, Key::Lane1, Key::NavLeft}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Lane2, Key::NavDown},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, Key::Lane3, Key::NavUp}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, Key::Lane4, Key::NavRight},
        {SDL_CONTROLLER_BUTTON_X, Key::Lane1, Key::None}, {SDL_CONTROLLER_BUTTON_A, Key::Lane2, Key::Confirm},
        {SDL_CONTROLLER_BUTTON_Y, Key::Lane3, Key::None}, {SDL_CONTROLLER_BUTTON_B, Key::Lane4, Key::Back},
        {SDL_CONTROLLER_BUTTON_START, Key::Pause, Key::None}, {SDL_CONTROLLER_BUTTON_BACK, Key::Restart, Key::Back},
    };
    for (const auto& row : pad) {
        Key out[2] = {Key::None, Key::None};
        const int n = keys_for_pad_button(uint8_t(row.b), KeyBindings::defaults(), out);
        // Each row here has at least one key, so the count is 1 or 2 and out[0] is always meant to
        // be filled.
        ASSERT_EQ(n, row.second == Key::None ? 1 : 2) << int(row.b);
        EXPECT_EQ(out[0], row.first) << int(row.b);
        if (n == 2) {
            EXPECT_EQ(out[1], row.second) << int(row.b);
        }
    }
}

// Rebound: A plays lane 1 and D nothing; the arrow moved to lane 2 still
// moves the focus; the letter P on a key that now plays a lane is that lane.
TEST(SdlKeys, TheBindingTableDecidesTheLanesAndTheMenuKeysStay) {
    KeyBindings b = KeyBindings::defaults();
    b.bind(InputDevice::Keyboard, PlayAction::Lane1, 0, SDL_SCANCODE_A);
    // Left was lane 1's second key. Binding it to lane 2 must also take it from lane 1, as one key
    // plays one lane; the LEFT row below checks that.
    b.bind(InputDevice::Keyboard, PlayAction::Lane2, 1, SDL_SCANCODE_LEFT);
    b.bind(InputDevice::Keyboard, PlayAction::Lane3, 0, SDL_SCANCODE_SEMICOLON);
    // Y played lane 3 by default. Taking it for Pause frees it from the lane and leaves Start with
    // no action, as the last checks of this test expect.
    b.bind(InputDevice::Pad, PlayAction::Pause, 0, SDL_CONTROLLER_BUTTON_Y);
    const struct { SDL_Scancode sc; SDL_Keycode kc; Key first, second; } table[] = {
        {SDL_SCANCODE_A, SDLK_a, Key::Lane1, Key::None},
        {SDL_SCANCODE_D, SDLK_d, Key::None, Key::None},
        {SDL_SCANCODE_LEFT, SDLK_LEFT, Key::Lane2, Key::NavLeft},   // moved from lane 1, still a direction
        {SDL_SCANCODE_SEMICOLON, SDLK_p, Key::Lane3, Key::None},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, Key::Escape, Key::Back},
    };
    for (const auto& row : table) {
        Key out[2] = {Key::None, Key::None};
        const int n = keys_for_scancode(row.sc, row.kc, b, out);
        EXPECT_EQ(n, (row.first != Key::None) + (row.second != Key::None)) << SDL_GetScancodeName(row.sc);
        if (n > 0) {
            EXPECT_EQ(out[0], row.first) << SDL_GetScancodeName(row.sc);
        }
        if (n == 2) {
            EXPECT_EQ(out[1], row.second) << SDL_GetScancodeName(row.sc);
        }
    }
    Key out[2] = {Key::None, Key::None};
    ASSERT_EQ(keys_for_pad_button(SDL_CONTROLLER_BUTTON_Y, b, out), 1);
    EXPECT_EQ(out[0], Key::Pause);
    EXPECT_EQ(keys_for_pad_button(SDL_CONTROLLER_BUTTON_START, b, out), 0);
}

TEST_F(SdlInput, RepeatsAndTwoKeysOnOneLaneGiveOnePress) {
    key(SDL_SCANCODE_D, true);
    auto ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::KeyDown);
    EXPECT_EQ(ev[0].key, Key::Lane1);

    // Lane 1 is already down through D, so neither the repeat nor Left may press it again. What
    // remains of the two events is Left's menu direction.
    key(SDL_SCANCODE_D, true, true);   // auto-repeat
    key(SDL_SCANCODE_LEFT, true);      // the same lane on the arrows, and a menu direction
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, Key::NavLeft);
    key(SDL_SCANCODE_D, false);
    EXPECT_TRUE(frame().empty());      // Left still holds the lane
    // Left was the last key on lane 1, so now the lane goes up, followed by the menu direction, in
    // the same order as the mapping lists them.
    key(SDL_SCANCODE_LEFT, false);
    ev = frame();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, Type::KeyUp);
    EXPECT_EQ(ev[0].key, Key::Lane1);
    EXPECT_EQ(ev[1].type, Type::KeyUp);
    EXPECT_EQ(ev[1].key, Key::NavLeft);

    key(SDL_SCANCODE_P, true, false, SDLK_p);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, Key::Pause);
}

TEST_F(SdlInput, MouseMapsThroughTheLetterboxAndTouchMouseIsIgnored) {
    SDL_SetWindowSize(backend->window(), 1000, 960);   // 230 px bars each side, scale 0.5
    // Traced: x is (500 - 230) / 0.5 = 540, the middle of the canvas. Canvas y runs upwards, so y
    // is 1920 - 720 / 0.5 = 480.
    mouse(true, 230 + 270, 720);
    mouse(true, 10, 10, SDL_TOUCH_MOUSEID);   // SDL's copy of a touch
    auto ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::PointerDown);
    EXPECT_EQ(ev[0].pointer, 0);
    EXPECT_NEAR(ev[0].position.x, 540, 0.5);
    EXPECT_NEAR(ev[0].position.y, 480, 0.5);
    // The touch copy lets go first, while the real button is still held. Were it not ignored, its
    // release would end the mouse's press early.
    mouse(false, 10, 10, SDL_TOUCH_MOUSEID);
    mouse(false, 230 + 270, 720);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::PointerUp);
}

TEST_F(SdlInput, EachFingerIsOnePressAndOneRelease) {
    // 77 and 78 are arbitrary SDL ids; the engine sees small pointer numbers instead, and one
    // finger must keep its number from press to release.
    finger(77, true, 0.25f, 0.5f);
    finger(77, true, 0.25f, 0.5f);    // a duplicate down
    finger(78, true, 0.75f, 0.9f);
    auto ev = frame();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].type, Type::PointerDown);
    EXPECT_EQ(ev[1].type, Type::PointerDown);
    EXPECT_GE(ev[0].pointer, 1);                // 0 is the mouse
    EXPECT_NE(ev[0].pointer, ev[1].pointer);
    EXPECT_NEAR(ev[0].position.x, 270, 1);
    EXPECT_NEAR(ev[0].position.y, 960, 1);
    // y is flipped and scaled: (1 - 0.9) * 1920 = 192.
    EXPECT_NEAR(ev[1].position.y, 192, 1);
    const int first = ev[0].pointer, second = ev[1].pointer;

    // The later finger lifts first, which shows that releases are matched by finger id and not by
    // order of arrival.
    finger(78, false, 0.75f, 0.9f);
    finger(78, false, 0.75f, 0.9f);   // a duplicate up
    finger(99, false, 0.1f, 0.1f);    // never went down
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::PointerUp);
    EXPECT_EQ(ev[0].pointer, second);
    finger(77, false, 0.25f, 0.5f);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].pointer, first);
}

TEST_F(SdlInput, FocusLossReleasesHeldInputButIsNoAppPause) {
    key(SDL_SCANCODE_J, true);
    mouse(true, 100, 100);
    // The presses have to pass through a frame before the backend counts them as held; the
    // returned events are not needed.
    frame();

    window(SDL_WINDOWEVENT_FOCUS_LOST);
    auto ev = frame();
    // Releases come before the focus notice, so by the time the game hears of the loss nothing is
    // held any more.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].type, Type::KeyUp);
    EXPECT_EQ(ev[0].key, Key::Lane3);
    EXPECT_EQ(ev[1].type, Type::PointerUp);
    EXPECT_LT(ev[1].position.x, 0);   // released off every button
    EXPECT_EQ(ev[2].type, Type::FocusLost);

    window(SDL_WINDOWEVENT_FOCUS_GAINED);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::FocusGained);
    key(SDL_SCANCODE_J, false);       // its release already went out
    mouse(false, 100, 100);
    EXPECT_TRUE(frame().empty());
}

TEST_F(SdlInput, MinimiseAndBackgroundArePausePairsThatReleaseHeldInput) {
    key(SDL_SCANCODE_J, true);
    mouse(true, 100, 100);
    frame();

    // Same releases as on focus loss, but the last event is AppPause. A second reason to be away,
    // such as HIDDEN, must not add another pause, or pauses and resumes would no longer pair up.
    window(SDL_WINDOWEVENT_MINIMIZED);
    auto ev = frame();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].type, Type::KeyUp);
    EXPECT_EQ(ev[1].type, Type::PointerUp);
    EXPECT_EQ(ev[2].type, Type::AppPause);
    window(SDL_WINDOWEVENT_HIDDEN);
    EXPECT_TRUE(frame().empty());     // already away
    window(SDL_WINDOWEVENT_RESTORED);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::AppResume);

    key(SDL_SCANCODE_J, false);       // its release already went out
    mouse(false, 100, 100);
    EXPECT_TRUE(frame().empty());

    SDL_Event bg{};
    bg.type = SDL_APP_DIDENTERBACKGROUND;
    // SDL_PushEvent copies the event into the queue, so bg can be changed and pushed again below.
    // Nothing is held by now, hence a single event.
    SDL_PushEvent(&bg);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::AppPause);
    bg.type = SDL_APP_DIDENTERFOREGROUND;
    SDL_PushEvent(&bg);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::AppResume);
}

TEST_F(SdlInput, GamepadSouthIsALaneAndConfirmAndBothLetGo) {
    auto button = [](SDL_GameControllerButton b, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = Uint8(b);
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    };
    button(SDL_CONTROLLER_BUTTON_A, true);
    auto ev = frame();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].key, Key::Lane2);
    EXPECT_EQ(ev[1].key, Key::Confirm);
    // Holders are counted per engine key across devices, so pad and keyboard share Confirm: it
    // goes up when the last of the two lets go.
    key(SDL_SCANCODE_RETURN, true);    // Enter while south holds Confirm: still one press
    EXPECT_TRUE(frame().empty());
    button(SDL_CONTROLLER_BUTTON_A, false);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);          // Confirm stays held by Enter
    EXPECT_EQ(ev[0].type, Type::KeyUp);
    EXPECT_EQ(ev[0].key, Key::Lane2);
    key(SDL_SCANCODE_RETURN, false);
    ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, Key::Confirm);

    // Three events in one frame: the d-pad presses lane 1 and NavLeft, then X goes down and up on
    // a lane that is already held and adds nothing.
    button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    button(SDL_CONTROLLER_BUTTON_X, true);
    button(SDL_CONTROLLER_BUTTON_X, false);
    ev = frame();
    ASSERT_EQ(ev.size(), 2u);          // the d-pad still holds lane 1 (and its menu direction)
    EXPECT_EQ(ev[0].type, Type::KeyDown);
    EXPECT_EQ(ev[0].key, Key::Lane1);
    EXPECT_EQ(ev[1].key, Key::NavLeft);
}

struct GreedyOverlay final : Overlay {
    int downs = 0, ups = 0;
    void draw(DrawList&) override {}
    // Returning true claims the press, so the game does not get it; the matching release is then
    // expected in pointer_up.
    bool take_pointer(const InputEvent&) override { ++downs; return true; }
    void pointer_up(const InputEvent&) override { ++ups; }
};

TEST_F(SdlInput, AnOverlayTakesNewPressesButNotReleasesOfOldOnes) {
    mouse(true, 100, 100);
    ASSERT_EQ(frame().size(), 1u);
    GreedyOverlay overlay;
    backend->add_overlay(&overlay);
    // A release follows whoever got its press. The game got this one, and without the release it
    // would keep a pointer down for good.
    mouse(false, 100, 100);           // pressed before the overlay came up
    auto ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, Type::PointerUp);
    EXPECT_EQ(overlay.ups, 0);

    mouse(true, 100, 100);
    finger(5, true, 0.5f, 0.5f);
    EXPECT_TRUE(frame().empty());
    mouse(false, 100, 100);
    finger(5, false, 0.5f, 0.5f);
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(overlay.downs, 2);
    EXPECT_EQ(overlay.ups, 2);
    // The overlay is a local and dies before the fixture's backend, which must not be left with a
    // pointer to it.
    backend->remove_overlay(&overlay);
}

// Like a full-screen ad: takes every key while up, and Escape closes it.
struct ClosingOverlay final : Overlay {
    bool up = true;
    void draw(DrawList&) override {}
    bool take_pointer(const InputEvent&) override { return up; }
    bool take_key(Key k, bool down) override {
        if (!up) return false;
        // up turns false on the Escape that is still being handled, yet true is returned. Asked
        // again for Back or for the release, this overlay would say no, so the backend has to
        // remember whose the press was.
        if (down && k == Key::Escape) up = false;
        return true;
    }
};

// Escape means Escape and Back; the ad it closes takes both, so the screen
// under the ad never sees a Back (it would leave the win screen unclaimed).
TEST_F(SdlInput, TheKeyThatClosesAnOverlayIsAllTheOverlays) {
    for (const auto& [sc, what] : {std::pair{SDL_SCANCODE_ESCAPE, "Escape"}, {SDL_SCANCODE_AC_BACK, "the back key"}}) {
        ClosingOverlay overlay;
        backend->add_overlay(&overlay);
        key(sc, true);
        EXPECT_TRUE(frame().empty()) << what;
        EXPECT_FALSE(overlay.up) << what;
        key(sc, false);
        EXPECT_TRUE(frame().empty()) << what;
        backend->remove_overlay(&overlay);
        // With nothing up, the same key is the game's again.
        key(sc, true);
        // Two events, Escape and Back, show that the taken press left nothing marked as held;
        // otherwise this one would pass for a repeat and give none.
        EXPECT_EQ(frame().size(), 2u) << what;
        key(sc, false);
        EXPECT_EQ(frame().size(), 2u) << what;
    }
}

TEST_F(SdlInput, PushedEventsArriveAtTheNextFrame) {
    InputEvent e;
    e.type = Type::KeyDown;
    e.key = Key::Lane4;
    // Events pushed by code skip SDL's queue and the key mapping: Lane4 comes out as it went in,
    // once, and the following frame is empty.
    backend->push(e);
    auto ev = frame();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, Key::Lane4);
    EXPECT_TRUE(frame().empty());
}

}  // namespace
