// The drop-down list, the text field and the panels of the list-entry and text-entry modules.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include <cairo.h>

#include "document/container.h"
#include "document/control.h"
#include "document/it_enum_list.h"
#include "document/plug.h"
#include "document/text_encoding.h"
#include "gui/bitmap_widget.h"
#include "gui/control_panels.h"
#include "gui/layout_objects.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "parameters/generic_parameter.h"

namespace md {
namespace {

constexpr int kLine = 18;  // height of a text line or a field

// The current choice's text of a list parameter.
std::string ChoiceText(const generic_parameter& p) {
    // The stored value text is reduced to its leading number, and the list built from the meta
    // text turns that number back into the choice's text.
    return it_enum_list(p.GetMetaText()).ValueToText(ReadDecimalPrefix(p.GetValueText()));
}

// Whether `skin` has a text style of that name (its own or one its patch carried).
bool HasTextStyle(const Skin& skin, std::string_view name) {
    const auto& styles = skin.styles();
    // Names are compared exactly, and the first match answers, so a style listed twice changes
    // nothing.
    return std::any_of(styles.begin(), styles.end(),
                       [name](const SkinFontInfo& s) { return s.name == name; });
}

// A white field with an outline, blue while it has the keyboard.
void Field(PaintContext& pc, const Rect& r, bool focused) {
    pc.FillRect(r, 0xFFFFFF);
    // The outline is drawn after the fill so the fill does not cover it.
    pc.FrameRect(r, focused ? 0x3366CC : 0x737373);
}

}  // namespace

// ---- CMyComboBox2 ----------------------------------------------------------------------------

CMyComboBox2::CMyComboBox2(CDocOb* object, generic_parameter& parameter, const Rect& rect)
    : CPaintObject(object, rect) {
    Watch(&parameter);
    // The hint flag is set only here: a hint the parameter gains later does not set it.
    if (!parameter.GetHint().empty()) set_flags(flags() | display_flag::kHasHint);
}

CMyComboBox2::~CMyComboBox2() { Watch(nullptr); }

// Empty once nothing is watched, as after the destructor's Watch(nullptr).
std::string CMyComboBox2::HintText() const { return watched() ? watched()->GetHint() : ""; }

void CMyComboBox2::Paint(PaintContext& pc) {
    // Nothing is drawn while the widget is inactive or after its watch has been dropped.
    if (!(flags() & display_flag::kActive) || !watched()) return;
    const Rect box{0, 0, width(), height()};
    Field(pc, box, false);
    SkinManager& skins = SkinManager::Instance();
    // `style` is a local copy, so setting its colour leaves the skin's "normal" style as it was.
    SkinFontInfo style = skins.TextStyle(skin(), "normal");
    style.colour = 0x000000;  // dark text on the field's white
    // The text runs from x = 4 to width() - height(), leaving a square at the right for the arrow.
    // In a 120x18 box the text spans 4 to 102 and the arrow is centred at (111, 9).
    skins.DrawText(pc, style, ChoiceText(*watched()), {4, 0, width() - height(), height()},
                   kTextLeft, false);
    // The drop-down arrow.
    cairo_t* cr = pc.cairo();
    const double cx = width() - height() / 2.0, cy = height() / 2.0;
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    // A downward triangle 8 pixels wide and 5 tall, centred on the arrow square.
    cairo_move_to(cr, cx - 4, cy - 2);
    cairo_line_to(cr, cx + 4, cy - 2);
    cairo_line_to(cr, cx, cy + 3);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void CMyComboBox2::OnButtonDown(Point /*p*/, unsigned /*modifiers*/) {
    generic_parameter* param = watched();
    PanelView* v = view();
    // No menu opens for a widget that is not editable, that has no parameter or that is outside a
    // view.
    if (!param || !v || (flags() & display_flag::kNotEditable)) return;
    it_enum_list list(param->GetMetaText());
    const int32_t current = ReadDecimalPrefix(param->GetValueText());
    std::vector<platform::MenuItem> items;
    // The menu lists at most 512 entries. Each item's id is its list index plus 1, and it is
    // checked when its value equals the current one.
    for (list.First(); !list.IsDone() && items.size() < 512; list.Next()) {
        const it_enum_list::Entry& e = list.CurrentItem();
        // An empty choice text is replaced by a single space, so the item is never given an empty
        // label.
        items.push_back({e.text.empty() ? std::string(" ") : e.text, e.index + 1, e.value == current});
    }
    // The menu opens at the widget's bottom-left corner, in view coordinates.
    const Point at = PositionInView();
    // The view drops the answer if this widget goes first.
    v->PopupMenu(items, at.x, at.y + height(), [this](int chosen) {
        // Only ids above 0 name an entry. Subtracting 1 undoes the +1 given when the menu was
        // built.
        if (chosen > 0) Choose(chosen - 1);
    });
}

void CMyComboBox2::Choose(int index) {
    generic_parameter* param = watched();
    if (!param) return;
    it_enum_list list(param->GetMetaText());
    // The choice is looked up by its list index, not by its value. An index the list no longer has
    // changes nothing.
    if (!list.FindIndex(index)) return;
    PanelView* v = view();
    // The true/false reports bracket the single SetValueText, so the change reaches the view as
    // one edit gesture. Without a view the value is still set.
    if (v) v->ReportEditGesture(*param, true);
    param->SetValueText(std::to_string(list.CurrentItem().value));
    if (v) v->ReportEditGesture(*param, false);
}

// ---- CMyEdit2 --------------------------------------------------------------------------------

namespace {

// The same inset is used by Paint, CaretX and the click-to-caret loop, so drawn and measured
// positions agree.
constexpr int kEditInset = 4;  // from the field's left edge to the text

// The text field's style: the skin's normal text, dark on the field's white.
SkinFontInfo EditStyle(const Skin& skin) {
    // Paint, CaretX and OnButtonDown all measure with this one style, so caret positions match the
    // drawn text.
    SkinFontInfo style = SkinManager::Instance().TextStyle(skin, "normal");
    style.colour = 0x000000;
    return style;
}

}  // namespace

CMyEdit2::CMyEdit2(CDocOb* object, generic_parameter& parameter, const Rect& rect)
    : CPaintObject(object, rect) {
    Watch(&parameter);
}

CMyEdit2::~CMyEdit2() { Watch(nullptr); }

void CMyEdit2::OnParamValueChanged() {
    // An edit in progress keeps what the user typed.
    if (!editing_ && watched()) {
        // The text is reloaded from the parameter and the caret goes to its end. Escape and Commit
        // both rely on this to replace what was typed.
        text_ = watched()->GetValueText();
        caret_ = text_.size();
    }
    Invalidate();
}

int CMyEdit2::CaretX() const {
    const SkinFontInfo style = EditStyle(skin());
    // The caret's x is the inset plus the width of the bytes before the caret. With "abc"
    // measuring 18 and the caret at 3, it is 22.
    return kEditInset + SkinManager::Instance().MeasureText(style, text_.substr(0, caret_)).width;
}

void CMyEdit2::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    // The blue outline marks that an edit is under way.
    Field(pc, {0, 0, width(), height()}, editing_);
    const SkinFontInfo style = EditStyle(skin());
    SkinManager::Instance().DrawText(pc, style, text_, {kEditInset, 0, width() - 2, height()},
                                     kTextLeft, false);
    if (editing_) {
        // The caret: a line before the character it stands at.
        const int x = std::min(CaretX(), width() - 3);
        pc.FillRect({x, 3, x + 1, height() - 3}, 0x000000);
    }
}

void CMyEdit2::OnButtonDown(Point p, unsigned /*modifiers*/) {
    if (flags() & display_flag::kNotEditable) return;
    Invalidate();
    // The first click only starts the edit: it takes the focus but does not place the caret.
    if (!editing_) {
        // The edit starts with the caret after the text.
        editing_ = true;
        caret_ = text_.size();
        TakeFocus();
        return;
    }
    // During the edit a click moves the caret to the character boundary nearest to it.
    const SkinFontInfo style = EditStyle(skin());
    SkinManager& skins = SkinManager::Instance();
    caret_ = 0;
    int previous = kEditInset;
    // Each byte boundary i is passed once the click reaches the midpoint between boundary i-1 and
    // boundary i. With 6-pixel characters, the boundaries sit at 4, 10 and 16. A click at x = 12
    // passes the midpoint 7, but not 13, so the caret lands at 1. Every step measures a new
    // prefix, so the work grows with the square of the text's length.
    for (size_t i = 1; i <= text_.size(); ++i) {
        const int x = kEditInset + skins.MeasureText(style, text_.substr(0, i)).width;
        if (p.x < (previous + x) / 2) break;
        caret_ = i;
        previous = x;
    }
}

void CMyEdit2::OnKeyDown(const platform::KeyEvent& key) {
    if (!editing_) return;
    // One byte is one character, so the caret moves a byte at a time.
    switch (key.named) {
        case platform::NamedKey::Left:
            if (caret_ > 0) --caret_;
            break;
        case platform::NamedKey::Right:
            if (caret_ < text_.size()) ++caret_;
            break;
        case platform::NamedKey::Home:
            caret_ = 0;
            break;
        case platform::NamedKey::End:
            caret_ = text_.size();
            break;
        default:
            // Enter stores the text. Escape ends the edit and reloads the parameter's value,
            // dropping what was typed. Both repaint through OnParamValueChanged, so this branch
            // returns before Invalidate.
            if (key.character == U'\r') {
                Commit();
            } else if (key.character == 0x1b) {
                editing_ = false;
                OnParamValueChanged();
            }
            return;
    }
    Invalidate();
}

void CMyEdit2::OnChar(char32_t c) {
    if (!editing_) return;
    // Backspace removes the byte before the caret and moves the caret back onto it. At the start
    // of the text it does nothing.
    if (c == U'\b') {
        if (caret_ == 0) return;
        text_.erase(--caret_, 1);
    } else if (c == 0x7f) {  // Delete: the character after the caret
        // Delete at or after the end of the text does nothing.
        if (caret_ >= text_.size()) return;
        text_.erase(caret_, 1);
    } else if (c >= 0x20 && (c < 0x7f || c > 0x9f)) {
        // Stored as the document stores text; a character it has no byte for shows as what it
        // becomes, so the user sees it wasn't taken.
        const std::optional<uint8_t> b = ByteOfCharacter(c);
        // One byte goes in at the caret, and the caret moves past it.
        text_.insert(caret_++, 1, b ? static_cast<char>(*b) : kUnmappableCharacter);
    } else {
        return;
    }
    Invalidate();
}

void CMyEdit2::Commit() {
    // editing_ is cleared before the final OnParamValueChanged, so the field then shows the value
    // the parameter kept rather than the typed text.
    editing_ = false;
    if (generic_parameter* p = watched()) {
        PanelView* v = view();
        // As in CMyComboBox2::Choose, the two reports bracket the one SetValueText as a single
        // gesture.
        if (v) v->ReportEditGesture(*p, true);
        p->SetValueText(text_);
        if (v) v->ReportEditGesture(*p, false);
    }
    OnParamValueChanged();
}

// ---- the panels --------------------------------------------------------------------------------

std::unique_ptr<CVisualOb> MakeListEntryPanel(CUG& owner, generic_parameter& value,
                                              const Rect& rect, const std::string& hint,
                                              int appearance) {
    // The group has no title. NonEmpty is applied to the panel's rectangle before it is used.
    auto group = std::make_unique<control_group>(&owner, NonEmpty(rect), std::string(), hint);
    const int w = group->width();
    it_enum_list list(value.GetMetaText());
    std::vector<it_enum_list::Entry> choices;
    // At most 64 choices get widgets or labels.
    for (list.First(); !list.IsDone() && choices.size() < 64; list.Next()) {
        choices.push_back(list.CurrentItem());
    }
    auto label = [&](const Rect& at, const char* style, CMyTextLabel::TextOf text, int align) {
        // Each label is bound to the parameter, and its text comes from a callable evaluated when
        // needed.
        group->AddChild(std::make_unique<CMyTextLabel>(&owner, &value, at, style,
                                                       std::move(text), align));
    };
    // The value is read on each call, so a label built with this follows later changes of the
    // choice.
    auto current = [&value] { return ChoiceText(value); };
    // The choices' labels take the skin's "switch_label" style, or its "selector_text" when it
    // has none.
    const char* choice_style =
        HasTextStyle(SkinOfObject(owner), "switch_label") ? "switch_label" : "selector_text";
    auto add = [&](std::unique_ptr<CMyBmpCtrl> widget) -> CMyBmpCtrl* {
        // Returns null when MakeBitmapWidget gave nothing, and callers then fall back to default
        // sizes. The cast restores the type that AddChild returns as its base.
        if (!widget) return nullptr;
        return static_cast<CMyBmpCtrl*>(group->AddChild(std::move(widget)));
    };
    // 0 is a drop-down; 1, 2 and 4 are a column of choices; 3 and 7 are a label with stepping
    // buttons; 5 and 6 are a rotary knob. Any other value leaves the group empty.
    switch (appearance) {
        case 0:
            group->AddChild(std::make_unique<CMyComboBox2>(&owner, value, Rect{0, 0, w, kLine}));
            break;
        case 1:
        case 2:
        case 4: {
            // A column of choices; LED stacks have a "next" button above them.
            int y = 0;
            if (appearance != 4) {
                if (auto* next = add(MakeBitmapWidget(owner, "button_sm", {0, 0},
                                            std::make_unique<control_mapper_bmc_enum>(value, 1),
                                            false))) {
                    // The choices start 2 pixels below the "next" button. Without the button they
                    // start at the top.
                    y = next->rect().bottom + 2;
                }
            }
            for (const auto& c : choices) {
                // Appearance 4 uses small buttons, while 1 and 2 use LEDs. The last
                // MakeBitmapWidget argument is true only for 4.
                const char* image = appearance == 4 ? "button_sm" : "led";
                auto* lit = add(MakeBitmapWidget(owner, image, {0, y},
                                       std::make_unique<control_mapper_bmc_enum>(
                                           value, 0, std::to_string(c.value)),
                                       appearance == 4));
                // A missing widget still takes one kLine-high row.
                const int h = lit ? lit->height() : kLine;
                // Appearance 1 shows only the lamps, with no text.
                if (appearance != 1) {
                    const int x = lit ? lit->rect().right + 4 : 0;
                    const std::string text = c.text;
                    // The label runs from 4 pixels right of the widget to the group's right edge,
                    // and is at least kLine high. The text is copied into the callable, so it does
                    // not depend on `choices` after this function returns.
                    label({x, y, w, y + std::max(h, kLine)}, choice_style,
                          [text] { return text; }, kTextLeft);
                }
                // Rows are spaced 2 pixels apart. For example, 16-pixel LEDs under an 18-pixel
                // button sit at y = 20, 38, 56 and so on.
                y += h + 2;
            }
            break;
        }
        case 3:
        case 7: {
            // A label showing the choice with buttons stepping through the list.
            int right = w;
            // Appearance 3 puts one "next" button at the right edge. Appearance 7 puts the right
            // arrow there and the left arrow just before it. Each button moves the label's right
            // edge to 2 pixels left of it.
            if (appearance == 3) {
                if (auto* next = add(MakeBitmapWidget(owner, "button_sm", {0, 0},
                                            std::make_unique<control_mapper_bmc_enum>(value, 1),
                                            false))) {
                    next->SetRect(Offset(next->rect(), w - next->width(), 0));
                    right = next->rect().left - 2;
                }
            } else {
                auto* up = add(MakeBitmapWidget(owner, "arrow_right", {0, 0},
                                      std::make_unique<control_mapper_bmc_enum>(value, 1), false));
                auto* down = add(MakeBitmapWidget(owner, "arrow_left", {0, 0},
                                        std::make_unique<control_mapper_bmc_enum>(value, -1), false));
                if (up) {
                    up->SetRect(Offset(up->rect(), w - up->width(), 0));
                    right = up->rect().left - 2;
                }
                if (down) {
                    down->SetRect(Offset(down->rect(), right - down->width(), 0));
                    right = down->rect().left - 2;
                }
            }
            // The width is clamped at 0 in case the buttons are wider than the group.
            label({0, 0, std::max(right, 0), kLine}, "selector_text", current, kTextCentre);
            break;
        }
        case 5:
        case 6: {
            auto* knob = add(MakeBitmapWidget(owner, "switch_rotary", {0, 0},
                                    std::make_unique<control_mapper_bmc_enum>(value, 3), false));
            if (!knob) break;
            // The knob is centred across the group and placed one text line down from the top.
            knob->SetRect(Offset(knob->rect(), (w - knob->width()) / 2, kLine));
            // Appearance 6 has no texts. Fewer than two choices are skipped too, which also keeps
            // n from being 0 below.
            if (appearance == 6 || choices.size() < 2) break;
            // The choices' texts on an arc round the knob, from lower left to lower right.
            const double cx = (knob->rect().left + knob->rect().right) / 2.0;
            const double cy = (knob->rect().top + knob->rect().bottom) / 2.0;
            const double radius = knob->width() / 2.0 + 12;
            const double n = static_cast<double>(choices.size() - 1);
            for (size_t i = 0; i < choices.size(); ++i) {
                // Angles run evenly from -135 to +135 degrees. Since y = cy - r*cos(a), 0 degrees
                // is straight up and positive angles go right. With 5 choices, n = 4 and i = 0, 2
                // and 4 give -135, 0 and 135 degrees.
                const double a = (-135.0 + 270.0 * static_cast<double>(i) / n) *
                                 std::numbers::pi / 180.0;
                // The radius puts each text's centre 12 pixels beyond the knob's edge. For a
                // 40-pixel knob, the middle choice is centred at (cx, cy - 32).
                const int x = static_cast<int>(cx + radius * std::sin(a));
                const int y = static_cast<int>(cy - radius * std::cos(a));
                const std::string text = choices[i].text;
                // Each text gets a box 60 pixels wide and kLine high, centred on its point on the
                // arc.
                label({x - 30, y - kLine / 2, x + 30, y + kLine / 2}, "switch_label",
                      [text] { return text; }, kTextCentre);
            }
            break;
        }
        default:
            break;
    }
    return group;
}

std::unique_ptr<CVisualOb> MakeListEntryPanel(Ctl_Combo& control, int appearance) {
    // The control is passed both as the owner and as the parameter.
    return MakeListEntryPanel(control, control, control.panel_rect, control.hint, appearance);
}

std::unique_ptr<CVisualOb> MakeTextEntryPanel(Ctl_Text& control) {
    const Rect& r = control.panel_rect;
    // The field is at least 20 pixels wide and kLine + 2 high. Only the left and top of panel_rect
    // are used as given.
    const int w = std::max(r.right - r.left, 20);
    return std::make_unique<CMyEdit2>(&control, control,
                                      Rect{r.left, r.top, r.left + w, r.top + kLine + 2});
}

}  // namespace md
