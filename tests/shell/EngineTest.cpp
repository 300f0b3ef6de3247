// The frame loop played headless: key handler, keypad, value field, prediction lines, resize, quit,
// and sleeping while the window is minimised.
#include "database/FileSystem.h"
#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace minaura;
using namespace minaura::test;

namespace {

// Counts matches anywhere in the text, not only at line starts, and resumes after each match so
// that matches never overlap. The prefix must not be empty: an empty one is found at the same
// position again and again, and the loop would not end.
int CountLines(const std::string& text, const std::string& prefix)
{
    int count = 0;
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        ++count;
        at += prefix.size();
    }
    return count;
}

// One row drives two tests: the table loop calls the key rules directly, and KeyHandler sends the
// keys through the frame loop. Only the table loop reads `chosen`.
struct KeyCase {
    const char* name;
    int32_t start;
    std::vector<SDL_Keycode> keys;
    int32_t expectedValue;
    int expectedPredictions;
    // The user chose or corrected the quantity or material for the starting value.
    bool chosen = false;
};

// A typed digit is added after multiplying by ten, whatever the sign: -5000 and 1 give -50000 + 1
// = -49999. Backspace divides by ten, so -37 gives -3. The limits are tried on both sides:
// 214748364 takes a 7 to reach 2147483647 but refuses an 8, and -214748365 refuses even a 0, since
// -2147483650 is below the smallest 32-bit value.
const KeyCase keyCases[] = {
    {"ThreeThousandPredictsAtFourthKey", 0, {SDLK_3, SDLK_0, SDLK_0, SDLK_0}, 3000, 1},
    {"TwoNineNineNineNeverPredicts", 0, {SDLK_2, SDLK_9, SDLK_9, SDLK_9}, 2999, 0},
    {"BackspaceTo3000Predicts", 30000, {SDLK_BACKSPACE}, 3000, 1},
    {"BackspaceTo300DoesNot", 3000, {SDLK_BACKSPACE}, 300, 0},
    {"BackspaceOnSevenGivesZero", 7, {SDLK_BACKSPACE}, 0, 0},
    {"BackspaceTruncatesTowardZero", -37, {SDLK_BACKSPACE}, -3, 0},
    {"EscapeClearsWithoutPredicting", 5000, {SDLK_ESCAPE}, 0, 0},
    {"OtherKeysPredictAgainAtThreshold", 3000, {SDLK_A, SDLK_LEFT, SDLK_LSHIFT, SDLK_KP_1}, 3000, 4},
    {"OtherKeysBelowThresholdDoNothing", 2999, {SDLK_A, SDLK_KP_5}, 2999, 0},
    {"NegativeValueNeverPredicts", -5000, {SDLK_1}, -49999, 0},
    // A digit that would leave 32 bits is not appended; the key still predicts as any other.
    {"LastDigitThatFits", 214748364, {SDLK_7}, 2147483647, 1},
    {"FirstDigitThatWouldOverflowIsRefused", 214748364, {SDLK_8}, 214748364, 1},
    {"NoDigitAfterTheLargest", 2147483647, {SDLK_0, SDLK_0}, 2147483647, 2},
    {"NegativeDigitThatFits", -214748364, {SDLK_8}, -2147483632, 0},
    {"NegativeDigitThatWouldOverflowIsRefused", -214748365, {SDLK_0}, -214748365, 0},
    {"BackspaceAfterARefusedDigit", 2147483647, {SDLK_9, SDLK_BACKSPACE}, 214748364, 2},
    // A choice for the value survives every key that leaves the value, Enter among them.
    {"ChoiceSurvivesKeysThatLeaveTheValue", 12000, {SDLK_RETURN, SDLK_A, SDLK_LEFT, SDLK_KP_ENTER}, 12000, 0, true},
    {"ChoiceSurvivesARefusedDigit", 2147483647, {SDLK_0}, 2147483647, 0, true},
    {"ChoiceGivesWayToANewValue", 12000, {SDLK_BACKSPACE, SDLK_0, SDLK_A}, 12000, 2, true},
    {"ChoiceGivesWayToBackspaceAtTheThreshold", 30000, {SDLK_BACKSPACE}, 3000, 1, true},
    // After Enter the next digit starts a new value; Backspace and Escape edit the value shown.
    {"DigitAfterEnterStartsANewValue", 9060, {SDLK_RETURN, SDLK_2, SDLK_4, SDLK_0, SDLK_0, SDLK_0}, 24000, 2},
    {"DigitAfterKeypadEnterStartsANewValue", 9060, {SDLK_KP_ENTER, SDLK_7}, 7, 1},
    {"OtherKeysAfterEnterKeepItsEnd", 9060, {SDLK_RETURN, SDLK_LEFT, SDLK_3}, 3, 2},
    {"BackspaceAfterEnterEditsTheValue", 9060, {SDLK_RETURN, SDLK_BACKSPACE, SDLK_1}, 9061, 2},
    {"EscapeAfterEnterClears", 9060, {SDLK_RETURN, SDLK_ESCAPE, SDLK_5}, 5, 1},
    {"DigitAfterEnterOnTheLargestStartsAgain", 2147483647, {SDLK_RETURN, SDLK_4}, 4, 1},
    {"NegativeValueEndsLikeAnyOther", -5000, {SDLK_RETURN, SDLK_9}, 9, 0},
};

// The key rules alone, without a window.
TEST(ValueKeys, EditTheValueAndPredictFromTheThresholdKeepingChoices)
{
    for (const KeyCase& c : keyCases) {
        int32_t value = c.start;
        int predictions = 0;
        detail::ValueKeyState state{c.chosen, false};
        for (SDL_Keycode key : c.keys) {
            // After Enter the next digit starts from 0, so whether it fits must be judged against
            // 0 and not against the value still shown.
            const int32_t base = state.finished ? 0 : value;
            // Only the main-row digits count as digits here. SDLK_KP_1 lies outside this range and
            // is expected to act like any other key.
            const bool appends = key >= SDLK_0 && key <= SDLK_9 && AppendDigit(base, static_cast<int>(key - SDLK_0));
            // The limit follows the sign of the old value: a 0 after 2147483647 is refused as
            // Above, a 0 after -214748365 as Below. Keys that are not digits, and digits that fit,
            // must report None.
            const OutOfRange refused = key < SDLK_0 || key > SDLK_9 || appends ? OutOfRange::None
                                       : value < 0                             ? OutOfRange::Below
                                                                               : OutOfRange::Above;
            // The function gets the value and state and returns the outcome, so this loop has to
            // carry both on to the next key. The value is replaced only after the refusal check,
            // whose message shows the value before the key.
            const detail::ValueKey pressed = detail::PressValueKey(value, key, state);
            EXPECT_EQ(pressed.held, refused) << c.name << ": a refused digit names the limit it would pass, "
                                             << "key " << SDL_GetKeyName(key) << " after " << value;
            value = pressed.value;
            predictions += pressed.predict;
            // A prediction fills the fields again, so the choice is gone; Enter ends the value.
            state = {state.chosen && !pressed.predict, pressed.finished};
        }
        EXPECT_EQ(value, c.expectedValue) << c.name;
        EXPECT_EQ(predictions, c.expectedPredictions) << c.name << ": predictions";
    }
}

// The same rules through the real frame loop, with real key events: one case for each way a key
// goes (digits up to the threshold, Escape, other keys, a refused digit and Backspace).
class KeyHandler : public testing::TestWithParam<KeyCase> {};

// All keys of a case are sent from one frame's callback, so the loop has to apply them one by one
// and in order. Four other keys at 3000 must give four prediction lines, not one for the frame.
TEST_P(KeyHandler, EditsValueAndPredictsFromThreshold)
{
    const KeyCase& c = GetParam();
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    scenario.At(firstInputFrame, [&] {
        scenario.value = c.start;
        for (SDL_Keycode key : c.keys)
            scenario.Key(key);
    });
    scenario.Play();
    const std::string text = err.Text();
    EXPECT_EQ(app.screen->value, c.expectedValue) << "stderr was:\n" << text;
    // Predictions are counted by the lines they write to stderr, which is why the capture is set
    // up before the scenario plays.
    EXPECT_EQ(CountLines(text, "Likely "), c.expectedPredictions) << "stderr was:\n" << text;
}

// The rows are picked by position, so a row inserted earlier in the table changes which cases run
// here. Row names become part of the test names, which GoogleTest requires to be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, KeyHandler,
    testing::Values(keyCases[0], keyCases[6], keyCases[7], keyCases[15]),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The values pass through 8, 80 and 800 without predicting, and only 8000 reaches the threshold.
// Comparing the whole of stderr also proves that nothing else was written.
TEST(FrameLoop, EmptyDatabaseWritesTheExactPredictionLine)
{
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    scenario.At(firstInputFrame, [&] { scenario.Keys({SDLK_8, SDLK_0, SDLK_0, SDLK_0}); });
    scenario.Play();
    EXPECT_EQ(err.Text(), "Likely 2x Unknown (error 0.2%)\n");
    EXPECT_EQ(app.screen->quantity, 2);
    EXPECT_EQ(app.screen->material, "Unknown");
}

// 6000 predicts, then Escape sets the value to 0 without predicting, so nothing overwrites the
// quantity and material already filled in.
TEST(FrameLoop, EscapeKeepsTheLastPrediction)
{
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    scenario.At(firstInputFrame, [&] { scenario.Keys({SDLK_6, SDLK_0, SDLK_0, SDLK_0, SDLK_ESCAPE}); });
    scenario.Play();
    EXPECT_EQ(app.screen->value, 0);
    EXPECT_EQ(app.screen->quantity, 2);
    EXPECT_EQ(app.screen->material, "Unknown");
}

TEST(FrameLoop, KeypadPredictsOnceAndClearNever)
{
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    std::vector<int32_t> valuesAfterClicks;
    int frame = firstInputFrame;
    // The clicks go through 3, 35 and 350 to 3500, so only the last one predicts. They are six
    // frames apart to let one click finish before the next begins.
    for (const char* label : {"3", "5", "0", "0"}) {
        // The label is captured by value because the callback runs later, inside Play, when the
        // loop variable is gone.
        scenario.At(frame, [&scenario, label] { scenario.Click(scenario.KeypadButton(label)); });
        frame += 6;
    }
    // The value is read before Clear is clicked in the same callback, so it shows the result of
    // the four digits. The callback six frames later shows the result of Clear.
    scenario.At(frame, [&] {
        valuesAfterClicks.push_back(scenario.value);
        scenario.Click(scenario.KeypadButton("Clear"));
    });
    scenario.At(frame + 6, [&] { valuesAfterClicks.push_back(scenario.value); });
    scenario.Play();
    // Stops the test here if a callback did not run, since the next lines index both entries.
    ASSERT_EQ(valuesAfterClicks.size(), 2u);
    EXPECT_EQ(valuesAfterClicks[0], 3500) << "the keypad clicks 3, 5, 0, 0 should give 3500";
    EXPECT_EQ(valuesAfterClicks[1], 0) << "Clear should set the value to 0";
    EXPECT_EQ(err.Text(), "Likely 1x Unknown (error 0.2%)\n");
}

TEST(FrameLoop, KeysDoNotReachTheHandlerWhileAFieldIsEdited)
{
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    // Starts at a value the test does not expect, so a callback that never runs cannot pass for an
    // unchanged 0.
    int32_t afterKeys = -1;
    scenario.At(firstInputFrame, [&] { scenario.Click(scenario.ValueField()); });
    scenario.At(firstInputFrame + 4, [&] {
        // A failed ASSERT inside a lambda leaves only the lambda: the keys are then not sent, but
        // the scenario plays on and the test is still marked as failed.
        ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard) << "the value field should have the keyboard";
        scenario.Key(SDLK_7);
        scenario.Key(SDLK_ESCAPE);
    });
    scenario.At(firstInputFrame + 8, [&] { afterKeys = scenario.value; });
    scenario.Play();
    EXPECT_EQ(afterKeys, 0) << "digit and Escape key-downs must not edit the value while the field is active";
    EXPECT_EQ(CountLines(err.Text(), "Likely "), 0);
}

TEST(FrameLoop, EditsInTheValueFieldPredictOncePerChangedFrame)
{
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    scenario.At(firstInputFrame, [&] { scenario.Click(scenario.ValueField()); });
    // The click leaves the cursor after the field's "0", so "03" is read as 3.
    scenario.At(firstInputFrame + 5, [&] { scenario.Text("3"); });
    scenario.At(firstInputFrame + 7, [&] { scenario.Text("5"); });
    // 35 becomes 3500 here. Even 350 on the way would lie below the threshold, so this step can
    // add only one prediction.
    scenario.At(firstInputFrame + 9, [&] { scenario.Text("00"); });
    scenario.At(firstInputFrame + 11, [&] { scenario.Text("1"); });
    scenario.Play();
    EXPECT_EQ(app.screen->value, 35001);
    EXPECT_EQ(err.Text(), "Likely 1x Unknown (error 0.2%)\nLikely 9x Unknown (error 0.2%)\n")
        << "3500 and 35001 should each predict once; 3 and 35 stay below the threshold";
}

// The red hint drawn over the right end of the value field.
int RedPixelsInValueField(Scenario& scenario)
{
    // Needs ImGui's current window, so it has to be called from a scenario callback while a frame
    // is being built.
    const ImVec2 o = scenario.ContentOrigin();
    const float width = ImGui::GetCurrentWindow()->ContentRegionRect.GetWidth();
    // The scan starts 40 percent into the content width and runs to its right edge, one frame
    // height tall. With a width of 300 it skips 120 pixels and covers the remaining 180.
    const int left = static_cast<int>(o.x + width * 0.4f);
    const std::vector<Rgba> pixels = scenario.Area(
        SDL_Rect{left, static_cast<int>(o.y), static_cast<int>(o.x + width) - left, static_cast<int>(ImGui::GetFrameHeight())});
    int red = 0;
    // A pixel counts as red only if green and blue are both low, so white or light grey text with
    // a high red part is not counted. Each comparison adds 0 or 1.
    for (const Rgba& p : pixels)
        red += p.r >= 150 && p.g <= 90 && p.b <= 90;
    return red;
}

struct RangeCase {
    const char* name;
    int32_t start;
    const char* typed;   // into the value field, replacing its text; empty: the keypad "9" instead
    // A clamped entry ends on the limit itself. The smallest limit is written as -2147483647 - 1
    // in the cases because the literal 2147483648 does not fit an int.
    int32_t expected;
    bool hint;
};
// GoogleTest finds this by overload and prints the case by name instead of dumping the bytes of
// the struct.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class ValueRange : public testing::TestWithParam<RangeCase> {};

// Typed and keypad entries share one timeline. A typed case clicks the field, types five frames
// later and reads the value four frames after that; a keypad case skips the typing step, so its
// value is read four frames after the click.
TEST_P(ValueRange, ValueNeverWrapsAndAHintNamesTheLimit)
{
    const RangeCase& c = GetParam();
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    // With -1 as the start, a pixel count that was never taken fails both the check for a hint and
    // the check for none.
    int redBefore = -1, redAfter = -1;
    int32_t after = 0;
    int frame = firstInputFrame;
    scenario.At(frame, [&] {
        // The start value is set before the first pixel count, so a case that starts at the
        // largest value also proves that the value alone brings up no hint.
        scenario.value = c.start;
        redBefore = RedPixelsInValueField(scenario);
        if (c.typed[0] != '\0')
            scenario.Click(scenario.ValueField());
        else
            scenario.Click(scenario.KeypadButton("9"));
    });
    if (c.typed[0] != '\0')
        scenario.At(frame += 5, [&] { scenario.Text(c.typed); });
    scenario.At(frame += 4, [&] { after = scenario.value; });
    scenario.At(frame += 1, [&] { redAfter = RedPixelsInValueField(scenario); });
    scenario.Play();

    EXPECT_EQ(after, c.expected);
    EXPECT_EQ(redBefore, 0) << "no hint before the entry";
    if (c.hint) {
        // Asks for more than a few stray pixels, without tying the test to the exact wording or
        // shape of the hint.
        EXPECT_GT(redAfter, 20) << "a red hint should name the limit";
    } else {
        EXPECT_EQ(redAfter, 0) << "no hint for an entry within range";
    }
}

// A click selects the field's whole text, so the typed text replaces it.
INSTANTIATE_TEST_SUITE_P(FrameLoop, ValueRange,
    testing::Values(RangeCase{"TypedBeyondTheLargestIsClamped", 0, "99999999999", 2147483647, true},
        RangeCase{"TypedBeyondTheSmallestIsClamped", 0, "-99999999999", -2147483647 - 1, true},
        RangeCase{"TypedNegativeWithinRange", 0, "-5000", -5000, false},
        RangeCase{"TypedTheLargest", 0, "2147483647", 2147483647, false},
        RangeCase{"KeypadDigitAfterTheLargestIsRefused", 2147483647, "", 2147483647, true},
        RangeCase{"KeypadDigitThatFits", 21474836, "", 214748369, false}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(FrameLoop, ResizeSizesTheNextPanel)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    ImVec2 panel;
    scenario.At(firstInputFrame, [&] { scenario.Resize(400, 600); });
    // Read two frames after the resize is sent, and inside a callback because ImGui reports the
    // size of the window being built.
    scenario.At(firstInputFrame + 2, [&] { panel = ImGui::GetWindowSize(); });
    scenario.Play();
    EXPECT_EQ(app.engine->width, 400);
    EXPECT_EQ(app.engine->height, 600);
    EXPECT_EQ(panel.x, 400.0f);
    EXPECT_EQ(panel.y, 600.0f);
}

TEST(FrameLoop, QuitStillCompletesItsFrame)
{
    Headless app;
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    // The scenario would otherwise end the run by itself, and the test could not tell whose quit
    // stopped the loop.
    scenario.noAutoQuit = true;
    scenario.At(firstInputFrame, [&] {
        // The quit goes first on purpose: the digit behind it is applied only if the loop empties
        // its queue before it stops.
        scenario.Quit();
        scenario.Key(SDLK_5);
    });
    scenario.Play();
    EXPECT_EQ(app.screen->value, 5) << "a digit queued behind the quit should still be applied";
    // The counter ends one past the last drawn frame. The first input frame sends both events, the
    // next one handles them and is still drawn, which makes two.
    EXPECT_EQ(scenario.frame, firstInputFrame + 2) << "the frame that handled the quit should still be drawn";
    EXPECT_GT(app.screen->time, 0.0) << "the clock should advance from frame to frame";
}

TEST(FrameLoop, CloseButtonEndsTheLoop)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.noAutoQuit = true;
    scenario.At(firstInputFrame, [&] {
        const ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImRect bar = window->TitleBarRect();
        const float size = ImGui::GetFontSize();
        // Aims at the middle of the button at the right end of the title bar, half a font size in
        // from the padding. With a right edge of 400, a padding of 4 and a font size of 13, x is
        // 400 - 4 - 6.5 = 389.5.
        scenario.Click(bar.Max.x - ImGui::GetStyle().FramePadding.x - size * 0.5f, (bar.Min.y + bar.Max.y) * 0.5f);
    });
    // A guard: if the close button is missed, a quit ends the run and the check below fails.
    scenario.At(firstInputFrame + 30, [&] { scenario.Quit(); });
    scenario.Play();
    EXPECT_LT(scenario.frame, firstInputFrame + 30) << "clicking the close button should end the loop";
}

// ---------------------------------------------------------------------------------------------
// A minimised window: the loop sleeps in SDL's wait instead of drawing, still handles what
// arrives, and draws again once the window is restored.

// Events sent from SDL's timer thread after a delay, as the desktop sends them while the loop
// sleeps; `sent` is set just before the last one goes.
struct LaterEvents {
    // Must be filled before the timer starts and left alone afterwards, because the timer thread
    // reads it without a lock.
    std::vector<SDL_Event> events;
    // Atomic because the timer thread writes it while the frame loop's thread reads it.
    std::atomic<bool> sent{false};

    // SDL calls this with the pointer given to SDL_AddTimer, so the object has to outlive the
    // timer. The tests keep it on the stack for the whole of Play.
    static Uint32 SDLCALL Fire(void* data, SDL_TimerID, Uint32)
    {
        auto* self = static_cast<LaterEvents*>(data);
        for (size_t i = 0; i < self->events.size(); ++i) {
            // Set before the push, not after: the last event can wake the loop at once, and the
            // next frame could otherwise still read false.
            if (i + 1 == self->events.size())
                self->sent = true;
            SDL_PushEvent(&self->events[i]);
        }
        // Returning 0 tells SDL not to run the timer again, so the events are sent once.
        return 0;
    }
};

// The event carries the ID of the scenario's window, so the loop can take it as its own. All other
// fields stay zero.
SDL_Event WindowEvent(Scenario& scenario, SDL_EventType type)
{
    SDL_Event event{};
    event.type = type;
    event.window.windowID = scenario.WindowId();
    return event;
}

SDL_Event DigitKey(Scenario& scenario, SDL_Keycode key)
{
    SDL_Event event{};
    event.type = SDL_EVENT_KEY_DOWN;
    event.key.windowID = scenario.WindowId();
    event.key.key = key;
    event.key.down = true;
    return event;
}

// Pairs the event that makes the window unseen with the one that brings it back, so each way of
// hiding goes through the same test.
struct HiddenCase {
    const char* name;
    SDL_EventType hide;
    SDL_EventType show;
};
void PrintTo(const HiddenCase& c, std::ostream* out) { *out << c.name; }

class Unseen : public testing::TestWithParam<HiddenCase> {};

TEST_P(Unseen, DrawsNothingUntilShownAndStillHandlesKeys)
{
    const HiddenCase& c = GetParam();
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    LaterEvents later;
    bool shownBeforeNextFrame = false;
    int32_t valueAfter = -1;
    const int hiddenFrame = firstInputFrame;
    scenario.At(hiddenFrame, [&] {
        // The digit comes before the show event, so it arrives while the window is still unseen.
        // Both must be in place before the timer starts below.
        later.events = {DigitKey(scenario, SDLK_7), WindowEvent(scenario, c.show)};
        SDL_Event hide = WindowEvent(scenario, c.hide);
        SDL_PushEvent(&hide);
        SDL_AddTimer(300, LaterEvents::Fire, &later);
    });
    scenario.At(hiddenFrame + 1, [&] {
        // A loop that kept drawing would reach this frame well within the 300 ms delay and find
        // the flag still false.
        shownBeforeNextFrame = later.sent;
        valueAfter = scenario.value;
    });
    scenario.Play();
    EXPECT_TRUE(shownBeforeNextFrame) << "no frame should be drawn while the window is unseen";
    EXPECT_EQ(valueAfter, 7) << "a key pressed while the window was unseen should still be handled";
}

INSTANTIATE_TEST_SUITE_P(FrameLoop, Unseen,
    testing::Values(HiddenCase{"Minimised", SDL_EVENT_WINDOW_MINIMIZED, SDL_EVENT_WINDOW_RESTORED},
        HiddenCase{"Occluded", SDL_EVENT_WINDOW_OCCLUDED, SDL_EVENT_WINDOW_EXPOSED},
        HiddenCase{"Hidden", SDL_EVENT_WINDOW_HIDDEN, SDL_EVENT_WINDOW_SHOWN}),
    [](const testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.name); });

TEST(FrameLoop, QuitWhileMinimisedEndsTheLoopWithoutDrawing)
{
    Headless app;
    Scenario scenario(*app.engine, *app.screen);
    scenario.noAutoQuit = true;
    LaterEvents later;
    scenario.At(firstInputFrame, [&] {
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        // With a single event in the list, the flag is set just before the quit itself is sent.
        later.events = {quit};
        SDL_Event hide = WindowEvent(scenario, SDL_EVENT_WINDOW_MINIMIZED);
        SDL_PushEvent(&hide);
        SDL_AddTimer(100, LaterEvents::Fire, &later);
    });
    scenario.Play();
    EXPECT_TRUE(later.sent);
    // The frame that sent the minimise is the last one drawn, so the counter stands one past it.
    // In QuitStillCompletesItsFrame, with the window visible, it goes one further.
    EXPECT_EQ(scenario.frame, firstInputFrame + 1) << "no frame after the minimise, and the quit ends the loop";
}

// Another window holds the save lock while the user types two samples at 120 ms a key: the first
// sample's save waits for its turn, the keys typed meanwhile pile up in the queue, and the loop
// reads them when the save is done. Each must still go where the keys before it sent the focus.
TEST(FrameLoop, KeysTypedDuringABusySaveKeepTheirOrderAndMeaning)
{
    Headless app;
    // The columns are ID, value, quantity and material. Gold comes to 3000 apiece and Iron to
    // 4000, so 9001 should be recorded as 3 Gold and 8001 as 2 Iron.
    SaveEarlierRun(app, "1 3000 1 Gold\n2 6000 2 Gold\n3 4000 1 Iron\n4 8000 2 Iron\n");
    StderrCapture err;
    Scenario scenario(*app.engine, *app.screen);
    scenario.noAutoQuit = true;
    // Read here and copied into the sending lambda, so the other thread does not have to call into
    // the scenario.
    const Uint32 window = scenario.WindowId();
    const std::string lockPath = (app.storage.Folder() / "data.txt.lock").string();

    // The other window: takes the lock, and lets it go only after the last key was typed.
    std::atomic<bool> typed = false;
    std::atomic<bool> lockTaken = false;
    std::thread other([&] {
        FileLock lock;
        // Taken before the first key is typed, so the first save is bound to meet it. The result
        // is only stored here and checked after the thread has been joined.
        lockTaken = lock.TryTake(lockPath) == FileLock::Result::Taken;
        // SDL_PushEvent copies the event but not the string a text event points to. That text must
        // stay valid until the loop reads it, which may be long after the push while a save is
        // waiting.
        const auto push = [window](SDL_EventType type, SDL_Keycode key, const char* text) {
            SDL_Event event{};
            event.type = type;
            if (type == SDL_EVENT_TEXT_INPUT) {
                event.text.windowID = window;
                event.text.text = text;
            } else {
                event.key.windowID = window;
                event.key.key = key;
                event.key.down = type == SDL_EVENT_KEY_DOWN;
            }
            SDL_PushEvent(&event);
        };
        // One-letter strings with static lifetime serve as the event text. A pointer into the
        // typed word would deliver the rest of the word as well. Each letter used in the words
        // must be listed, because the result of the search is used without a check.
        static const char* const letters[] = {"G", "o", "l", "d", "I", "r", "o", "n"};
        const auto type = [&](const char* word) {
            for (const char* c = word; *c; ++c) {
                if (*c == '\n') {
                    push(SDL_EVENT_KEY_DOWN, SDLK_RETURN, nullptr);
                    push(SDL_EVENT_KEY_UP, SDLK_RETURN, nullptr);
                } else if (*c >= '0' && *c <= '9') {
                    // Digits are sent as key events without text, the form in which the key
                    // handler takes them for the value.
                    push(SDL_EVENT_KEY_DOWN, SDLK_0 + SDL_Keycode(*c - '0'), nullptr);
                    push(SDL_EVENT_KEY_UP, SDLK_0 + SDL_Keycode(*c - '0'), nullptr);
                } else {
                    // The key code is the same for both cases, and only the text event carries the
                    // capital: G gives SDLK_A + 6.
                    const SDL_Keycode key = SDL_Keycode(SDLK_A + (SDL_tolower(*c) - 'a'));
                    push(SDL_EVENT_KEY_DOWN, key, nullptr);
                    const auto letter = std::find_if(std::begin(letters), std::end(letters),
                        [c](const char* l) { return *l == *c; });
                    push(SDL_EVENT_TEXT_INPUT, 0, *letter);
                    push(SDL_EVENT_KEY_UP, key, nullptr);
                }
                SDL_Delay(120);
            }
        };
        // Twenty keys at 120 ms take about 2.4 s. The first sample is complete at the tenth, so
        // the lock stays held for more than a second after its save is due.
        type("9001\nGold\n8001\nIron\n");
        typed = true;
        SDL_Delay(200);
    });

    // The longest frame: the one whose save waited for the lock.
    Uint64 last = 0;
    Uint64 longest = 0;
    bool quitSent = false;
    // A wrong sample would leave the count short for good: the scenario ends after 20 s anyway.
    const Uint64 giveUp = SDL_GetTicks() + 20000;
    // A callback is tied to one frame number, and the frame on which the save ends is not known
    // beforehand, so one is registered for each frame of a long range.
    for (int frame = firstInputFrame; frame < 100000; ++frame)
        scenario.At(frame, [&] {
            const Uint64 now = SDL_GetTicks();
            // The first callback has no earlier frame to measure from.
            if (last != 0)
                longest = std::max(longest, now - last);
            last = now;
            // Six samples are the four from the earlier run plus the two typed ones. The keyboard
            // must also be free, so the run does not end while a field is still being edited.
            const bool done = typed && scenario.database.samples.size() >= 6 && !ImGui::GetIO().WantCaptureKeyboard;
            // The loop may still draw after the quit is sent, so the flag keeps later callbacks
            // from sending another.
            if (!quitSent && (done || now > giveUp)) {
                scenario.Quit();
                quitSent = true;
            }
        });
    scenario.Play();
    // The thread uses locals of this test by reference, so it must end before they go out of scope
    // and before its lock result is read.
    other.join();

    ASSERT_TRUE(lockTaken) << "the test should hold the save lock as another window would";
    std::vector<std::string> recorded;
    for (const auto& [id, sample] : app.screen->database.samples)
        if (id > 4)
            recorded.push_back(std::to_string(sample.value) + " " + std::to_string(sample.quantity) + " " + sample.material);
    // Sorting the strings makes the comparison independent of the order in which the samples are
    // stored.
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{"8001 2 Iron", "9001 3 Gold"})) << "stderr was:\n" << err.Text();
    const std::string file = ReadFile(app.storage.DataFile());
    // The leading space ties the match to a whole value column, so 19001 would not pass for 9001,
    // and the newline does the same for the material.
    EXPECT_NE(file.find(" 9001 3 Gold\n"), std::string::npos) << "data.txt holds:\n" << file;
    EXPECT_NE(file.find(" 8001 2 Iron\n"), std::string::npos) << "data.txt holds:\n" << file;
    // Without this check the test could pass with no save ever held up, and the order of the
    // queued keys would not have been tried.
    EXPECT_GE(longest, 500u) << "the first save should have waited for the other window's turn";
    std::printf("the busy save kept one frame for %u ms\n", unsigned(longest));
}

} // namespace
