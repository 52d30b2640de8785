// The X11 windows, driven as a host and a user would: a child window in a top-level window,
// painted, clicked, typed into; the popup menu driven while the window is pumped, and the text
// box.
// Every test skips without a display (CI runs them under Xvfb).
#include "platform/window.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/popup_menu_layout.h"
#include "platform/x11_testing.h"

namespace md::platform {
namespace {

using std::chrono::milliseconds;
using x11::WindowTestDriver;

// An X server started without -noreset resets itself whenever its last client leaves, and
// refuses connections for a moment while it does; each test here opens and closes all its
// connections, so the next test's could be refused. One connection held for the whole run
// keeps the server from resetting.
class HoldTheDisplay : public ::testing::Environment {
public:
    void SetUp() override { driver_ = WindowTestDriver::Open(); }
    void TearDown() override { driver_.reset(); }

private:
    std::unique_ptr<WindowTestDriver> driver_;
};
[[maybe_unused]] const auto* const hold_the_display =
    ::testing::AddGlobalTestEnvironment(new HoldTheDisplay);

// Records what a window hands it; paints a pattern that depends on the position.
class FakeHandler : public WindowHandler {
public:
    struct Button {
        enum Kind { Down, Up, Context, Wheel } kind;
        int x, y;
        int steps = 0;
        friend bool operator==(const Button&, const Button&) = default;
    };

    static uint32_t Pattern(int x, int y) {
        return static_cast<uint32_t>(((x * 7) & 0xff) << 16 | ((y * 5) & 0xff) << 8 |
                                     ((x + y) & 0xff));
    }

    void OnPaint(const WindowRect& dirty) override {
        paints.push_back(dirty);
        if (!window) return;
        std::vector<uint32_t> pixels(static_cast<size_t>(dirty.width()) * dirty.height());
        for (int y = 0; y < dirty.height(); ++y)
            for (int x = 0; x < dirty.width(); ++x)
                pixels[static_cast<size_t>(y) * dirty.width() + x] =
                    Pattern(dirty.left + x, dirty.top + y);
        window->CopyPixels(pixels.data(), dirty.width(), dirty.width(), dirty.height(), dirty.left,
                           dirty.top);
    }
    void OnButtonDown(int x, int y, unsigned) override { buttons.push_back({Button::Down, x, y}); }
    void OnButtonUp(int x, int y, unsigned) override { buttons.push_back({Button::Up, x, y}); }
    void OnMouseMove(int x, int y, unsigned) override { moves.push_back({x, y}); }
    void OnContextMenu(int x, int y) override { buttons.push_back({Button::Context, x, y}); }
    void OnWheel(int x, int y, int steps, unsigned) override {
        buttons.push_back({Button::Wheel, x, y, steps});
    }
    void OnKeyDown(const KeyEvent& key) override { keys_down.push_back(key); }
    void OnKeyUp(const KeyEvent& key) override { keys_up.push_back(key); }
    std::string TooltipAt(int x, int y) override {
        tooltip_asks.push_back({x, y});
        return tooltip;
    }

    NativeWindow* window = nullptr;
    std::vector<WindowRect> paints;
    std::vector<Button> buttons;
    std::vector<std::pair<int, int>> moves;
    std::vector<KeyEvent> keys_down, keys_up;
    std::vector<std::pair<int, int>> tooltip_asks;
    std::string tooltip;
};

// A top-level window of 200 × 150 with an editor's child window of 120 × 80 in it, whose first
// paint (the exposure of its mapping) is done.
class WindowX11 : public ::testing::Test {
protected:
    static constexpr int kTopWidth = 200, kTopHeight = 150;
    static constexpr int kWidth = 120, kHeight = 80;

    void SetUp() override {
        if (!DisplayAvailable()) GTEST_SKIP() << "no X display";
        std::string error;
        top_ = CreateTopLevelWindow("md window test", kTopWidth, kTopHeight, &error);
        ASSERT_TRUE(top_) << error;
        child_ = CreateChildWindow(top_->handle(), kWidth, kHeight, handler_, &error);
        ASSERT_TRUE(child_) << error;
        handler_.window = child_.get();
        child_->Pump();
        ASSERT_EQ(handler_.paints.size(), 1u);
        EXPECT_EQ(handler_.paints[0], (WindowRect{0, 0, kWidth, kHeight}));
        handler_.paints.clear();
        driver_ = WindowTestDriver::Open();
        ASSERT_TRUE(driver_);
    }

    std::unique_ptr<TopLevelWindow> top_;
    FakeHandler handler_;
    std::unique_ptr<NativeWindow> child_;
    std::unique_ptr<WindowTestDriver> driver_;
};

TEST_F(WindowX11, ChildWindowSitsAtTheOriginWithItsSize) {
    EXPECT_EQ(child_->ClientRect(), (WindowRect{0, 0, kWidth, kHeight}));
    EXPECT_NE(child_->handle(), 0u);
    EXPECT_EQ(driver_->ChildCount(top_->handle()), 1);
    // Nothing changed since the first paint: nothing to paint.
    child_->Pump();
    EXPECT_TRUE(handler_.paints.empty());
}

TEST_F(WindowX11, InvalidatedAreasGatherIntoOnePaintAtTheNextPump) {
    const struct {
        const char* what;
        std::vector<WindowRect> areas;
        WindowRect painted;  // empty: no paint
    } cases[] = {
        {"one area", {{10, 10, 30, 40}}, {10, 10, 30, 40}},
        {"two areas, their bounds", {{10, 10, 20, 20}, {50, 30, 60, 70}}, {10, 10, 60, 70}},
        {"clipped to the window", {{100, 60, 300, 300}}, {100, 60, kWidth, kHeight}},
        {"wholly outside", {{kWidth, 0, kWidth + 10, 10}}, {}},
        {"an empty area", {{40, 40, 40, 50}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        handler_.paints.clear();
        for (const auto& area : c.areas) child_->Invalidate(area);
        child_->Pump();
        if (c.painted.empty()) {
            EXPECT_TRUE(handler_.paints.empty());
        } else {
            ASSERT_EQ(handler_.paints.size(), 1u);
            EXPECT_EQ(handler_.paints[0], c.painted);
        }
        child_->Pump();
        EXPECT_EQ(handler_.paints.size(), c.painted.empty() ? 0u : 1u) << "painted again";
    }
}

TEST_F(WindowX11, PaintedPixelsAreWhatTheScreenShows) {
    child_->Invalidate(child_->ClientRect());
    child_->Pump();
    int width = 0, height = 0;
    const std::vector<uint32_t> screen = top_->Capture(&width, &height);
    ASSERT_EQ(width, kTopWidth);
    ASSERT_EQ(height, kTopHeight);
    ASSERT_EQ(screen.size(), static_cast<size_t>(width) * height);
    int wrong = 0;
    for (int y = 0; y < kTopHeight; ++y) {
        for (int x = 0; x < kTopWidth; ++x) {
            // The child's pattern, and the top-level's background around it.
            const uint32_t expected =
                x < kWidth && y < kHeight ? FakeHandler::Pattern(x, y) : 0xc0c0c0;
            if (screen[static_cast<size_t>(y) * width + x] != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                              << screen[static_cast<size_t>(y) * width + x] << ", not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A block that runs over the window's edges: only its inside part lands, from the right
// place of the source rows.
class BlockPainter : public FakeHandler {
public:
    void OnPaint(const WindowRect&) override {
        std::vector<uint32_t> block(40 * 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) block[y * 40 + x] = Pattern(x, y) ^ 0xffffff;
        // 30 × 20 of the 40-pixel rows, hanging over the top-left and the bottom-right corners.
        window->CopyPixels(block.data(), 40, 30, 20, -10, -5);
        window->CopyPixels(block.data(), 40, 30, 20, kWindow - 20, kWindow - 10);
    }
    static constexpr int kWindow = 60;
};

TEST_F(WindowX11, CopyPixelsKeepsToTheWindow) {
    BlockPainter painter;
    std::string error;
    auto window = CreateChildWindow(top_->handle(), BlockPainter::kWindow, BlockPainter::kWindow,
                                    painter, &error);
    ASSERT_TRUE(window) << error;
    painter.window = window.get();
    window->Pump();
    int width = 0, height = 0;
    const std::vector<uint32_t> screen = top_->Capture(&width, &height);
    ASSERT_FALSE(screen.empty());
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * width + x]; };
    const int n = BlockPainter::kWindow;
    // Top-left: window (0, 0) shows block (10, 5); bottom-right: (n-20, n-10) shows (0, 0).
    EXPECT_EQ(at(0, 0), FakeHandler::Pattern(10, 5) ^ 0xffffff);
    EXPECT_EQ(at(19, 14), FakeHandler::Pattern(29, 19) ^ 0xffffff);
    EXPECT_EQ(at(n - 20, n - 10), FakeHandler::Pattern(0, 0) ^ 0xffffff);
    EXPECT_EQ(at(n - 1, n - 1), FakeHandler::Pattern(19, 9) ^ 0xffffff);
    // Just outside the new window: the first child's pattern, untouched.
    EXPECT_EQ(at(n, n - 1), FakeHandler::Pattern(n, n - 1));
    EXPECT_EQ(at(n - 1, n), FakeHandler::Pattern(n - 1, n));
}

TEST_F(WindowX11, ClicksArriveWhereTheyWereMade) {
    using B = FakeHandler::Button;
    const struct {
        int x, y, button;
        std::vector<B> expected;
    } cases[] = {
        {15, 25, 1, {{B::Down, 15, 25}, {B::Up, 15, 25}}},
        {kWidth - 1,
         kHeight - 1,
         1,
         {{B::Down, kWidth - 1, kHeight - 1}, {B::Up, kWidth - 1, kHeight - 1}}},
        {40, 30, 3, {{B::Context, 40, 30}}},
        {5, 6, 4, {{B::Wheel, 5, 6, 1}}},
        {7, 8, 5, {{B::Wheel, 7, 8, -1}}},
        {kWidth + 20, 10, 1, {}},  // on the top-level beside the child
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " at " << c.x << ", " << c.y);
        handler_.buttons.clear();
        top_->SendClick(c.x, c.y, c.button);
        child_->Pump();
        EXPECT_EQ(handler_.buttons, c.expected);
    }
}

TEST_F(WindowX11, KeysArriveAsCharactersAndNamedKeys) {
    const struct {
        const char* keysym;
        char32_t character;
        NamedKey named;
        unsigned modifiers;
    } cases[] = {
        {"a", U'a', NamedKey::None, 0},          {"A", U'A', NamedKey::None, kShift},
        {"5", U'5', NamedKey::None, 0},          {"Return", U'\r', NamedKey::None, 0},
        {"BackSpace", U'\b', NamedKey::None, 0}, {"Escape", 0x1b, NamedKey::None, 0},
        {"Tab", U'\t', NamedKey::None, 0},       {"Left", 0, NamedKey::Left, 0},
        {"Down", 0, NamedKey::Down, 0},          {"Home", 0, NamedKey::Home, 0},
        {"Next", 0, NamedKey::PageDown, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keysym);
        handler_.keys_down.clear();
        handler_.keys_up.clear();
        driver_->Key(child_->handle(), c.keysym);
        child_->Pump();
        ASSERT_EQ(handler_.keys_down.size(), 1u);
        ASSERT_EQ(handler_.keys_up.size(), 1u);
        for (const KeyEvent& key : {handler_.keys_down[0], handler_.keys_up[0]}) {
            EXPECT_EQ(key.character, c.character);
            EXPECT_EQ(key.named, c.named);
            EXPECT_EQ(key.modifiers, c.modifiers);
        }
    }
}

TEST_F(WindowX11, MovesOutsideTheWindowArriveOnlyWhileItHasTheCapture) {
    // Over the top-level beside the child: not the child's business.
    driver_->MovePointer(top_->handle(), 150, 100);
    child_->Pump();
    EXPECT_TRUE(handler_.moves.empty());

    EXPECT_FALSE(child_->HasCapture());
    child_->SetCapture();
    EXPECT_TRUE(child_->HasCapture());
    driver_->MovePointer(top_->handle(), 170, 110);
    child_->Pump();
    ASSERT_FALSE(handler_.moves.empty());
    EXPECT_EQ(handler_.moves.back(), (std::pair{170, 110}));  // the child sits at (0, 0)

    child_->ReleaseCapture();
    EXPECT_FALSE(child_->HasCapture());
    child_->ReleaseCapture();  // twice is harmless
    handler_.moves.clear();
    driver_->MovePointer(top_->handle(), 180, 120);
    child_->Pump();
    EXPECT_TRUE(handler_.moves.empty());
}

TEST_F(WindowX11, TooltipShowsWhenThePointerRestsAndHidesOnAMove) {
    handler_.tooltip = "Cutoff frequency of the filter";
    driver_->MovePointer(child_->handle(), 50, 40);
    child_->Pump();
    EXPECT_TRUE(handler_.tooltip_asks.empty()) << "asked before the pointer rested";
    std::this_thread::sleep_for(milliseconds(700));
    child_->Pump();
    ASSERT_EQ(handler_.tooltip_asks.size(), 1u);
    EXPECT_EQ(handler_.tooltip_asks[0], (std::pair{50, 40}));
    const uintptr_t tip = driver_->WaitForWindowOfType("TOOLTIP", milliseconds(1000));
    ASSERT_NE(tip, 0u);
    child_->Pump();
    EXPECT_EQ(handler_.tooltip_asks.size(), 1u) << "asked again without a move";

    driver_->MovePointer(child_->handle(), 60, 45);
    child_->Pump();
    EXPECT_TRUE(driver_->WaitUntilGone(tip, milliseconds(1000)));
    EXPECT_EQ(handler_.moves.back(), (std::pair{60, 45}));
}

TEST_F(WindowX11, TopLevelWindowClosesWhenTheWindowManagerAsks) {
    top_->Pump();
    EXPECT_TRUE(top_->open());
    driver_->RequestClose(top_->handle());
    top_->Pump();
    EXPECT_FALSE(top_->open());
}

TEST(WindowX11Create, BadParentGivesNullAndAReason) {
    if (!DisplayAvailable()) GTEST_SKIP() << "no X display";
    std::string error;
    // An id in the range of a connection that is still open but that it never used: no other
    // client can own it (a closed connection's range goes to the next client that connects).
    auto top = CreateTopLevelWindow("md range", 50, 50, &error);
    ASSERT_TRUE(top) << error;
    const uintptr_t unused = top->handle() + 0x10000;
    FakeHandler handler;
    for (uintptr_t parent : {uintptr_t{0}, unused, uintptr_t{0x3ffffff0}}) {
        SCOPED_TRACE(parent);
        error.clear();
        EXPECT_EQ(CreateChildWindow(parent, 100, 100, handler, &error), nullptr);
        EXPECT_NE(error.find("parent window"), std::string::npos) << error;
    }
}

int OpenFileCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

TEST(WindowX11Create, FiftyWindowsCreatedAndDestroyedLeaveNothing) {
    if (!DisplayAvailable()) GTEST_SKIP() << "no X display";
    std::string error;
    auto top = CreateTopLevelWindow("md many", 100, 100, &error);
    ASSERT_TRUE(top) << error;
    auto driver = WindowTestDriver::Open();
    ASSERT_TRUE(driver);
    FakeHandler handler;
    const int files = OpenFileCount();
    for (int i = 0; i < 50; ++i) {
        auto window = CreateChildWindow(top->handle(), 80, 60, handler, &error);
        ASSERT_TRUE(window) << error;
        window->Invalidate({0, 0, 10, 10});
        window->Pump();
        ASSERT_EQ(driver->ChildCount(top->handle()), 1);
    }
    EXPECT_EQ(driver->ChildCount(top->handle()), 0);
    EXPECT_EQ(OpenFileCount(), files) << "a connection was left open";
}

// A child window's popup menu, driven as a user would while the window is pumped.
class PopupMenuX11 : public WindowX11 {
protected:
    const std::vector<MenuItem> items_{
        {"One", 1}, {"", 0}, {"Two", 2, true}, {"Off", 3, false, false}, {"Three", 4},
    };

    // Opens the menu at (10, 10) of the child; the menu window, 0 when none appeared. The
    // answer lands in *answer.
    uintptr_t Open(std::optional<int>* answer) {
        const auto start = std::chrono::steady_clock::now();
        child_->TrackPopupMenu(items_, 10, 10, [answer](int command) {
            EXPECT_FALSE(answer->has_value()) << "answered twice";
            *answer = command;
        });
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(200))
            << "the menu held the caller";
        return driver_->WaitForWindowOfType("POPUP_MENU", milliseconds(2000));
    }

    // Pumps the child until the answer came or a second passed.
    void PumpUntil(const std::optional<int>& answer) {
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(1000);
        while (!answer && std::chrono::steady_clock::now() < deadline) {
            child_->Pump();
            std::this_thread::sleep_for(milliseconds(2));
        }
    }

    // Opens the menu, lets `drive` act on it between pumps, and returns the answer (empty
    // when none came).
    std::optional<int> Track(const std::function<void(uintptr_t menu)>& drive) {
        std::optional<int> answer;
        const uintptr_t menu = Open(&answer);
        if (menu == 0) {
            ADD_FAILURE() << "no menu appeared";
            return answer;
        }
        drive(menu);
        PumpUntil(answer);
        if (!driver_->WaitUntilGone(menu, milliseconds(1000))) {
            ADD_FAILURE() << "the menu is still open";
            child_->DismissPopupMenu();
        }
        return answer;
    }

    // A point in the middle of item `index`.
    int ItemY(size_t index) const {
        const auto [top, bottom] = MenuItemSpan(items_, index);
        return (top + bottom) / 2;
    }
};

TEST_F(PopupMenuX11, ClickOnAnItemAnswersItsCommandAtAPump) {
    for (size_t index : {0u, 2u, 4u}) {
        SCOPED_TRACE(items_[index].text);
        const auto command =
            Track([&](uintptr_t menu) { driver_->Click(menu, 30, ItemY(index), 1); });
        EXPECT_EQ(command, items_[index].command);
    }
}

TEST_F(PopupMenuX11, KeysMoveOverSeparatorsAndDisabledItems) {
    const struct {
        std::vector<const char*> keys;
        int command;
    } cases[] = {
        {{"Down", "Return"}, 1},
        {{"Down", "Down", "Return"}, 2},          // over the separator
        {{"Down", "Down", "Down", "Return"}, 4},  // over the disabled item
        {{"Up", "Return"}, 4},                    // from the end
        {{"End", "Up", "Return"}, 2},
        {{"Return", "Escape"}, 0},  // nothing highlighted: Return chooses nothing
        {{"Escape"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            testing::PrintToString(std::vector<std::string>(c.keys.begin(), c.keys.end())));
        // To the menu (its keyboard grab), and to the editor's window, where the keys land
        // when the grab could not be had: the menu takes them there too.
        for (const bool to_menu : {true, false}) {
            const auto command = Track([&](uintptr_t menu) {
                for (const char* key : c.keys) {
                    driver_->Key(to_menu ? menu : child_->handle(), key);
                    child_->Pump();
                }
            });
            EXPECT_EQ(command, c.command) << (to_menu ? "to the menu" : "to the window");
        }
    }
    EXPECT_TRUE(handler_.keys_down.empty()) << "keys went past the menu";
}

TEST_F(PopupMenuX11, DisabledItemsAndSeparatorsChooseNothingAndAClickOutsideDismisses) {
    bool open_after_clicks = false;
    const auto command = Track([&](uintptr_t menu) {
        driver_->Click(menu, 30, ItemY(3), 1);  // "Off"
        driver_->Click(menu, 30, ItemY(1), 1);  // the separator
        child_->Pump();
        open_after_clicks = !driver_->WaitUntilGone(menu, milliseconds(100));
        driver_->Click(menu, -20, 5, 1);
    });
    EXPECT_TRUE(open_after_clicks);
    EXPECT_EQ(command, 0);
    // The area the menu covered comes back through the window's own paint.
    child_->Pump();
    EXPECT_FALSE(handler_.paints.empty());

    // A press that reaches the window itself dismisses the menu and goes no further.
    handler_.buttons.clear();
    EXPECT_EQ(Track([&](uintptr_t) { top_->SendClick(50, 50, 1); }), 0);
    for (const auto& b : handler_.buttons) EXPECT_NE(b.kind, FakeHandler::Button::Down);
}

TEST_F(PopupMenuX11, ASecondMenuDismissesTheFirstAndAClosedWindowAnswersNothing) {
    std::optional<int> first, second;
    const uintptr_t menu = Open(&first);
    ASSERT_NE(menu, 0u);
    EXPECT_TRUE(child_->PopupMenuOpen());
    const uintptr_t next = Open(&second);
    EXPECT_TRUE(driver_->WaitUntilGone(menu, milliseconds(1000)));
    ASSERT_NE(next, 0u);
    EXPECT_FALSE(first) << "answered before a Pump";
    PumpUntil(first);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(second);

    // Dismissed by its owner: gone, and no answer.
    child_->DismissPopupMenu();
    EXPECT_FALSE(child_->PopupMenuOpen());
    EXPECT_TRUE(driver_->WaitUntilGone(next, milliseconds(1000)));
    for (int i = 0; i < 5; ++i) child_->Pump();
    EXPECT_FALSE(second);

    // The window destroyed with its menu open takes the menu (and its grabs) with it.
    std::optional<int> third;
    const uintptr_t last = Open(&third);
    ASSERT_NE(last, 0u);
    child_.reset();
    EXPECT_TRUE(driver_->WaitUntilGone(last, milliseconds(1000)));
    EXPECT_FALSE(third);
}

TEST_F(PopupMenuX11, ACaptureHeldWhileTheMenuIsUpComesBackAfterIt) {
    child_->SetCapture();
    std::optional<int> answer;
    const uintptr_t menu = Open(&answer);
    ASSERT_NE(menu, 0u);
    child_->ReleaseCapture();
    child_->SetCapture();  // taken again while the menu holds the pointer
    driver_->Key(menu, "Escape");
    PumpUntil(answer);
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(child_->HasCapture());
    handler_.moves.clear();
    driver_->MovePointer(top_->handle(), 170, 110);
    child_->Pump();
    ASSERT_FALSE(handler_.moves.empty()) << "moves outside reach the window again";
    EXPECT_EQ(handler_.moves.back(), (std::pair{170, 110}));
    child_->ReleaseCapture();
}

TEST(TextBoxX11, ReturnsAtOnceAndClosesOnEscapeOrTheWindowManager) {
    if (!DisplayAvailable()) GTEST_SKIP() << "no X display";
    auto driver = WindowTestDriver::Open();
    ASSERT_TRUE(driver);
    const struct {
        const char* title;
        bool by_escape;
    } cases[] = {{"md about (escape)", true}, {"md about (close)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto start = std::chrono::steady_clock::now();
        ShowTextBoxAsync(c.title,
                         "Modular synthesiser\nversion 1.0\n\nA long line of text that "
                         "wraps between its words inside the box");
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(200));
        const uintptr_t box = driver->WaitForWindowNamed(c.title, milliseconds(2000));
        ASSERT_NE(box, 0u);
        if (c.by_escape)
            driver->Key(box, "Escape");
        else
            driver->RequestClose(box);
        EXPECT_TRUE(driver->WaitUntilGone(box, milliseconds(2000)));
    }
}

}  // namespace
}  // namespace md::platform
