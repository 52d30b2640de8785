// What the control modules show on the panel: the slider module's widget chosen by its
// "Appearance" (knobs, sliders, buttons from the skin), its title and, with "Show Readout",
// its value as text.
//
// User-interface thread only.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "gui/control_mapper.h"
#include "gui/visual_object.h"
#include "parameters/param_watcher.h"

namespace md {

class CControl;
class generic_parameter;

// The skin image each "Appearance" of the slider module uses; empty for the appearances
// without one (none, the native slider and button).
struct SliderLook {
    const char* image = "";
    bool toggle = false;
};
SliderLook SliderLookFor(int appearance);

// A number as readouts and text fields show it: `decimals` places, or, when negative, 4 below
// 0.1, 2 up to 10, else 1.
std::string FormatNumber(double value, int decimals);

// A line of text in a skin text style, kept current: a control's value as a readout shows it,
// or any text (a fixed one when `text` ignores the parameter).
class CMyTextLabel : public CPaintObject, public ParamWatcher {
public:
    using TextOf = std::function<std::string()>;
    CMyTextLabel(CDocOb* object, generic_parameter* watched, const Rect& rect, std::string style,
                 TextOf text, int alignment);
    ~CMyTextLabel() override;
    std::string Text() const { return text_ ? text_() : std::string(); }
    void Paint(PaintContext& pc) override;
    void OnParamValueChanged() override { Invalidate(); }
    // The name of the skin text style it draws in.
    const std::string& style_name() const { return style_; }

protected:
    int alignment() const { return alignment_; }

private:
    std::string style_;
    TextOf text_;
    int alignment_;
};

// A control's value as a readout shows it.
std::string ReadoutText(const CControl& control);

// The slider module's plain slider: a horizontal track with a thumb, drawn without skin images;
// a drag moves the thumb (by the track's width for the whole range, a tenth of that with Ctrl),
// a click on the track jumps to the point.
class CMySliderCtrl : public CPaintObject {
public:
    CMySliderCtrl(CDocOb* object, const Rect& rect, std::unique_ptr<control_mapper_base> mapper);
    ~CMySliderCtrl() override;
    float value() const { return value_; }
    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnMouseMove(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    std::string HintText() const override { return mapper_->Hint(); }

private:
    int TrackLength() const { return std::max(1, width() - 2 * kThumbHalf); }
    void Set(float value);
    static constexpr int kThumbHalf = 5;

    std::unique_ptr<control_mapper_base> mapper_;
    float value_ = 0.0f;  // 0 … 1
    Point last_;
};

// The raised face the plain widgets share: an edge and a face, both darker while pressed.
void PaintPlainFace(PaintContext& pc, const Rect& r, bool pressed);

// The slider module's plain button: drawn, on (1) while pressed.
class CMyButton : public CPaintObject {
public:
    CMyButton(CDocOb* object, const Rect& rect, std::unique_ptr<control_mapper_base> mapper);
    ~CMyButton() override;
    bool pressed() const { return pressed_; }
    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnButtonUp(Point p, unsigned modifiers) override;
    std::string HintText() const override { return mapper_->Hint(); }

private:
    std::unique_ptr<control_mapper_base> mapper_;
    bool pressed_ = false;
};

// A drop-down list drawn on the panel: the current choice in a box; a click opens the choices
// as a popup menu.
class CMyComboBox2 : public CPaintObject, public ParamWatcher {
public:
    CMyComboBox2(CDocOb* object, generic_parameter& parameter, const Rect& rect);
    ~CMyComboBox2() override;
    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnParamValueChanged() override { Invalidate(); }
    std::string HintText() const override;
    // Chooses the entry at `index` of the list, as the menu does.
    void Choose(int index);
};

// A text field drawn on the panel: a click gives it the keyboard (a later click places the
// caret); typed text replaces the value on Return, Escape gives the edit up. The text is held
// as the document holds it (8-bit, see document/text_encoding.h): one byte a character, so the
// caret, Backspace and Delete move and remove whole characters, and a typed character the
// document can't hold goes in as kUnmappableCharacter.
class CMyEdit2 : public CPaintObject, public ParamWatcher {
public:
    CMyEdit2(CDocOb* object, generic_parameter& parameter, const Rect& rect);
    ~CMyEdit2() override;
    void Paint(PaintContext& pc) override;
    bool AcceptsMouse() const override { return true; }
    void OnButtonDown(Point p, unsigned modifiers) override;
    void OnKeyDown(const platform::KeyEvent& key) override;
    void OnChar(char32_t c) override;
    void OnParamValueChanged() override;
    bool editing() const { return editing_; }
    const std::string& text() const { return text_; }
    // The character index the caret stands before.
    size_t caret() const { return caret_; }
    // Where the caret is drawn, in the field's coordinates.
    int CaretX() const;

private:
    void Commit();

    std::string text_;
    size_t caret_ = 0;
    bool editing_ = false;
};

class CMyBmpCtrl;
class Skin;
// The skin an object's widgets use while they are made (before they are in a view): its
// container's.
Skin& SkinOfObject(const CDocOb& object);
// A bitmap widget of `owner` from its skin's image `image`, at `at`; null when the image
// isn't there.
std::unique_ptr<CMyBmpCtrl> MakeBitmapWidget(CDocOb& owner, std::string_view image, Point at,
                                             std::unique_ptr<control_mapper_base> mapper,
                                             bool toggle);

class Ctl_Combo;
class Ctl_Text;
// The list-entry module's panel for an "Appearance" (0 … 7), and the text-entry module's.
std::unique_ptr<CVisualOb> MakeListEntryPanel(Ctl_Combo& control, int appearance);
// The same list panel for any owner: `value` chosen among its choice list, in `rect`.
class CUG;
std::unique_ptr<CVisualOb> MakeListEntryPanel(CUG& owner, generic_parameter& value,
                                              const Rect& rect, const std::string& hint,
                                              int appearance);
std::unique_ptr<CVisualOb> MakeTextEntryPanel(Ctl_Text& control);

// The panel element of a control module; null for one this file doesn't show.
std::unique_ptr<CVisualOb> MakeControlPanel(CControl& control);

}  // namespace md
