/*
 * Builds the panel widgets that control modules show and implements the drawn slider, drawn button
 * and text label those panels use. MakeControlPanel tries the control's type against a fixed
 * sequence of tests and hands list, text, sequencer, envelope, program, SoundFont and meter
 * controls to their own builders. Output level controls and slider controls become a titled group,
 * and a slider's group holds a widget chosen by its "Appearance" plug, with an optional readout
 * line under it. The slider and button stay in step with the control through a mapper: the widget
 * reports value changes and gesture start and end to it, and the mapper's on-change callback
 * pushes outside changes back to the widget.
 */
#include "gui/control_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "document/container.h"
#include "document/control.h"
#include "document/plug.h"
#include "document/sequencer_doc.h"
#include "gui/bitmap_widget.h"
#include "gui/control_mapper.h"
#include "gui/envelope_editor.h"
#include "gui/genprog_panel.h"
#include "gui/layout_objects.h"
#include "gui/meter_panels.h"
#include "gui/patch_memory_modules.h"
#include "gui/sequencer_panel.h"
#include "gui/skin_manager.h"
#include "gui/soundfont_panel.h"
#include "modules/genprog_doc.h"
#include "modules/soundfont_doc.h"

namespace md {
namespace {

// The plain widgets' raised face, its edge and their pressed shades.
constexpr uint32_t kPlainFace = 0xD8DCE0;
constexpr uint32_t kPlainEdge = 0x9098A0;
constexpr uint32_t kPlainPressedFace = 0x8890A0;
constexpr uint32_t kPlainPressedEdge = 0x505860;

// The value text goes through atoi, so text that doesn't start with a number gives 0. The fallback
// is used only when no plug of that name exists.
int PlugInt(const CControl& control, const char* name, int fallback) {
    const CPlug2* p = control.FindPlug(name);
    return p ? std::atoi(p->value().c_str()) : fallback;
}

constexpr int kTextLine = 16;

}  // namespace

// Appearances 0 and 6, and any unlisted number, get the default look, whose image is empty, so
// MakeControlPanel makes no bitmap widget for them. Appearances 4 and 5 share an image and differ
// only in toggle, as do 8 and 9.
SliderLook SliderLookFor(int appearance) {
    switch (appearance) {
        case 1: return {"vslider_med", false};
        case 2: return {"hslider_med", false};
        case 3: return {"knob_med", false};
        case 4: return {"button", false};
        case 5: return {"button", true};
        case 7: return {"knob_sm", false};
        case 8: return {"button_sm", false};
        case 9: return {"button_sm", true};
        default: return {};
    }
}

std::string FormatNumber(double value, int decimals) {
    if (decimals < 0) {
        const double a = std::fabs(value);
        // The automatic precision uses the magnitude: 0.05 and -0.05 get 4 places ("0.0500"), 7.5
        // gets 2 ("7.50"), and 12 gets 1 ("12.0").
        decimals = a < 0.1 ? 4 : a <= 10.0 ? 2 : 1;
    }
    char format[16], text[64];
    // The format is built at run time, so decimals 3 gives "%.3f". The precision is capped at 20.
    std::snprintf(format, sizeof format, "%%.%df", std::min(decimals, 20));
    std::snprintf(text, sizeof text, format, value);
    return text;
}

CMyTextLabel::CMyTextLabel(CDocOb* object, generic_parameter* watched, const Rect& rect,
                           std::string style, TextOf text, int alignment)
    : CPaintObject(object, rect), style_(std::move(style)), text_(std::move(text)),
      alignment_(alignment) {
    // A null `watched` leaves the label unwatched, so it repaints only when something else
    // invalidates it.
    if (watched) Watch(watched);
}

CMyTextLabel::~CMyTextLabel() { Watch(nullptr); }

void CMyTextLabel::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    SkinManager& skins = SkinManager::Instance();
    // The text callback runs at each paint, so the label shows the callback's current result, laid
    // out in the label's own coordinates.
    skins.DrawText(pc, skins.TextStyle(skin(), style_), Text(), {0, 0, width(), height()},
                   alignment_, false);
}

std::string ReadoutText(const CControl& control) {
    if (control.ValueKind() == ControlValueKind::kDouble) {
        // Double-valued controls show the value in their current slot with automatic precision;
        // every other kind shows the control's own value text.
        return FormatNumber(control.DoubleValue(control.ValueSlot()), -1);
    }
    return control.GetValueText();
}

// ---- CMySliderCtrl and CMyButton ------------------------------------------------------------

CMySliderCtrl::CMySliderCtrl(CDocOb* object, const Rect& rect,
                             std::unique_ptr<control_mapper_base> mapper)
    : CPaintObject(object, rect), mapper_(std::move(mapper)) {
    // Painting and dragging assume 0 … 1, so the mapper's starting value is clamped before it is
    // used.
    value_ = std::clamp(mapper_->WidgetValue(), 0.0f, 1.0f);
    // Outside changes arrive here and only update and repaint; unlike Set, this path doesn't call
    // WidgetChanged, so a change is not echoed back to the mapper.
    mapper_->set_on_change([this](float v) {
        value_ = std::clamp(v, 0.0f, 1.0f);
        Invalidate();
    });
    if (!mapper_->Hint().empty()) set_flags(flags() | display_flag::kHasHint);
}

// The on-change lambda captured `this`, so it is cleared when the widget is destroyed.
CMySliderCtrl::~CMySliderCtrl() { mapper_->set_on_change({}); }

void CMySliderCtrl::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    const int mid = height() / 2;
    pc.FillRect({kThumbHalf, mid - 2, width() - kThumbHalf, mid + 2}, 0x707880);
    // The thumb's centre sits kThumbHalf in from the left plus the value's share of the track.
    // With width 110 (track 100) and value 0.25, x is 30, so the thumb spans 25 … 35 with a
    // 2-pixel line at 29 … 31.
    const int x = kThumbHalf + static_cast<int>(std::lround(value_ * TrackLength()));
    pc.FillRect({x - kThumbHalf, 2, x + kThumbHalf, height() - 2}, kPlainFace);
    pc.FillRect({x - 1, 4, x + 1, height() - 4}, kPlainPressedEdge);
}

void CMySliderCtrl::Set(float value) {
    value = std::clamp(value, 0.0f, 1.0f);
    // The equality test stops a drag held past an end from sending the same clamped value to the
    // mapper again and again.
    if (value == value_) return;
    value_ = value;
    Invalidate();
    mapper_->WidgetChanged(value_);
}

void CMySliderCtrl::OnButtonDown(Point p, unsigned /*modifiers*/) {
    // A widget that isn't editable ignores the whole press, so no capture and no gesture begin.
    if (flags() & display_flag::kNotEditable) return;
    TakeCapture();
    // The gesture opens before any value is set, so the jump below falls inside it; OnButtonUp
    // closes it.
    mapper_->Gesture(true, view());
    last_ = p;
    const int thumb = kThumbHalf + static_cast<int>(std::lround(value_ * TrackLength()));
    // A click beside the thumb jumps there; on the thumb it only starts a drag.
    if (std::abs(p.x - thumb) > kThumbHalf) {
        // The click's x maps straight to a value: with width 110, a click at x 55 gives (55 - 5) /
        // 100 = 0.5. Clicks in the end margins go below 0 or above 1, and Set clamps them.
        Set(static_cast<float>(p.x - kThumbHalf) / static_cast<float>(TrackLength()));
    }
}

void CMySliderCtrl::OnMouseMove(Point p, unsigned modifiers) {
    if (flags() & display_flag::kNotEditable) return;
    const float scale = (modifiers & platform::kControl) ? 0.1f : 1.0f;
    // The drag is relative: each pixel moves the value by 1 / TrackLength. With a track of 100, a
    // 10-pixel move adds 0.1, or 0.01 with Ctrl.
    Set(value_ + static_cast<float>(p.x - last_.x) * scale / static_cast<float>(TrackLength()));
    last_ = p;
}

void CMySliderCtrl::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (flags() & display_flag::kNotEditable) return;
    ReleaseCapture();
    mapper_->Gesture(false, view());
}

// Unlike the slider, the button doesn't read the mapper's value at construction; it starts
// released until the mapper calls back. Any value over 0.5 counts as pressed.
CMyButton::CMyButton(CDocOb* object, const Rect& rect, std::unique_ptr<control_mapper_base> mapper)
    : CPaintObject(object, rect), mapper_(std::move(mapper)) {
    mapper_->set_on_change([this](float v) {
        pressed_ = v > 0.5f;
        Invalidate();
    });
    if (!mapper_->Hint().empty()) set_flags(flags() | display_flag::kHasHint);
}

CMyButton::~CMyButton() { mapper_->set_on_change({}); }

void PaintPlainFace(PaintContext& pc, const Rect& r, bool pressed) {
    // The whole rectangle is filled in the edge colour and then inset by one pixel in the face
    // colour, which leaves a 1-pixel border.
    pc.FillRect(r, pressed ? kPlainPressedEdge : kPlainEdge);
    pc.FillRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1},
                pressed ? kPlainPressedFace : kPlainFace);
}

void CMyButton::Paint(PaintContext& pc) {
    if (!(flags() & display_flag::kActive)) return;
    PaintPlainFace(pc, {0, 0, width(), height()}, pressed_);
}

void CMyButton::OnButtonDown(Point /*p*/, unsigned /*modifiers*/) {
    if (flags() & display_flag::kNotEditable) return;
    TakeCapture();
    mapper_->Gesture(true, view());
    pressed_ = true;
    Invalidate();
    // The button is momentary: 1 goes to the mapper on press and 0 on release.
    mapper_->WidgetChanged(1.0f);
}

void CMyButton::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (flags() & display_flag::kNotEditable) return;
    ReleaseCapture();
    pressed_ = false;
    Invalidate();
    // 0 is sent before the gesture closes, so the release falls inside the same gesture that the
    // press opened.
    mapper_->WidgetChanged(0.0f);
    mapper_->Gesture(false, view());
}

Skin& SkinOfObject(const CDocOb& object) {
    SkinManager& skins = SkinManager::Instance();
    return object.parent() ? skins.FindSkin(object.parent()->skin_name())
                           : skins.FindSkin("default");
}

std::unique_ptr<CMyBmpCtrl> MakeBitmapWidget(CDocOb& owner, std::string_view image, Point at,
                                             std::unique_ptr<control_mapper_base> mapper,
                                             bool toggle) {
    // Takes the image's bitmap at index 0 from the owner's skin; when it is missing, null goes
    // back and the caller adds no widget.
    BitmapRef b = SkinManager::Instance().GetBitmap(SkinOfObject(owner), image, 0);
    if (!b) return nullptr;
    return std::make_unique<CMyBmpCtrl>(&owner, at, std::move(b), std::move(mapper), toggle);
}

// The first matching test wins, so a control that matches several of these types gets the earliest
// builder. A list control with no "Appearance" plug gets appearance 0.
std::unique_ptr<CVisualOb> MakeControlPanel(CControl& control) {
    if (auto* list = dynamic_cast<Ctl_Combo*>(&control)) {
        return MakeListEntryPanel(*list, PlugInt(control, "Appearance", 0));
    }
    if (auto* text = dynamic_cast<Ctl_Text*>(&control)) return MakeTextEntryPanel(*text);
    if (auto* seq = dynamic_cast<CPattSeq*>(&control)) return MakeSequencerPanel(*seq);
    if (auto* envelope = dynamic_cast<Ctl_Env_Edit*>(&control)) {
        return std::make_unique<CMyEnvelopeEditor>(*envelope, NonEmpty(control.panel_rect));
    }
    if (auto* genprog = dynamic_cast<Ctl_GenProg*>(&control)) {
        return std::make_unique<CGenProgPanel>(*genprog, NonEmpty(control.panel_rect));
    }
    if (auto* soundfont = dynamic_cast<Ctl_Soundfont_base*>(&control)) {
        return MakeSoundFontPanel(*soundfont);
    }
    // MakeMeterPanel returns null for a control it doesn't show, and the tests below then
    // continue.
    if (auto meter = MakeMeterPanel(control)) return meter;
    if (dynamic_cast<ui_param_float_out*>(&control) != nullptr) {
        // The level as a readout under the title.
        auto group = std::make_unique<control_group>(&control, NonEmpty(control.panel_rect),
                                                     control.title(), control.hint);
        group->AddChild(std::make_unique<CMyTextLabel>(
            &control, &control, Rect{0, 0, group->width(), kTextLine}, "normal",
            [&control] { return ReadoutText(control); }, kTextCentre));
        return group;
    }
    auto* slider = dynamic_cast<Ctl_Slider*>(&control);
    // A control that reaches this point and isn't a slider gets no panel.
    if (!slider) return nullptr;
    auto group = std::make_unique<control_group>(&control, NonEmpty(control.panel_rect),
                                                 control.title(), control.hint);
    // A slider without an "Appearance" plug gets appearance 1.
    const int appearance = PlugInt(control, "Appearance", 1);
    const SliderLook look = SliderLookFor(appearance);
    // `bottom` holds the lower edge of the widget that was added; it stays 0 when none was added,
    // and that suppresses the readout.
    int bottom = 0;
    if (appearance == 0 || appearance == 6) {
        // The plain slider and button need no skin image.
        const int w = group->width();
        std::unique_ptr<CVisualOb> plain;
        if (appearance == 0) {
            plain = std::make_unique<CMySliderCtrl>(
                &control, Rect{0, 0, w, 20}, std::make_unique<control_mapper_bmc_param>(control));
        } else {
            // The button is 40 pixels wide and centred: in a group 100 wide it spans 30 … 70.
            plain = std::make_unique<CMyButton>(&control, Rect{(w - 40) / 2, 0, (w + 40) / 2, 20},
                                                std::make_unique<control_mapper_bmc_param>(control));
        }
        bottom = plain->rect().bottom;
        group->AddChild(std::move(plain));
    }
    // Appearances 0 and 6 have an empty image, so for any appearance at most one of the two
    // branches adds a widget.
    if (*look.image) {
        if (auto widget = MakeBitmapWidget(control, look.image, {0, 0},
                                           std::make_unique<control_mapper_bmc_param>(control),
                                           look.toggle)) {
            // The widget is centred across the group: with a group 100 wide and a widget 32 wide,
            // it moves right by 34.
            widget->SetRect(Offset(widget->rect(), (group->width() - widget->width()) / 2, 0));
            bottom = widget->rect().bottom;
            group->AddChild(std::move(widget));
        }
    }
    if (bottom > 0 && PlugInt(control, "Show Readout", 0) != 0) {
        // The readout sits one blank text line below the widget: with bottom 20, it spans 36 … 52.
        group->AddChild(std::make_unique<CMyTextLabel>(
            &control, &control, Rect{0, bottom + kTextLine, group->width(), bottom + 2 * kTextLine},
            "normal", [&control] { return ReadoutText(control); }, kTextCentre));
    }
    return group;
}

}  // namespace md
