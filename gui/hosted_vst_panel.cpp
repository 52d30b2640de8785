#include "gui/hosted_vst_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "gui/control_panels.h"
#include "gui/layout_objects.h"
#include "gui/paint_context.h"
#include "gui/panel_view.h"
#include "gui/skin_manager.h"
#include "parameters/param_msg_map.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace md {

// ---- the library's editor ------------------------------------------------------------------

CControlClient_vst2::CControlClient_vst2(Ctl_VST_Plugin& module, const Rect& rect)
    : CPaintObject(&module, rect), module_(module) {
    // Claimed at once, so that a second element for the module is refused even before this
    // one has opened.
    module_.wrapper().editor_open = true;
}

CControlClient_vst2::~CControlClient_vst2() {
    CloseEditor();
    VST_Wrapper& w = module_.wrapper();
    w.editor_open = false;
    if (!w.needs_idle) module_.StopIdle();
}

Rect CControlClient_vst2::EditorRect(Ctl_VST_Plugin& module) {
    vst::ERect* r = nullptr;
    module.wrapper().Dispatch(vst::effEditGetRect, 0, 0, &r);
    if (r == nullptr || r->right <= r->left || r->bottom <= r->top) return {0, 0, 20, 20};
    return {0, 0, r->right - r->left, r->bottom - r->top};
}

void CControlClient_vst2::AddMenuItems(std::vector<platform::MenuItem>& items) {
    module_.AddMenuItems(items);
}

void CControlClient_vst2::OnCommand(int command, Point /*p*/) {
    module_.RunCommand(command);
}

void CControlClient_vst2::PlaceChanged() {
    const PanelView* v = view();
    if (v == nullptr || v->window() == nullptr) {
        CloseEditor();  // the view's window is going: the editor closes while it still exists
    } else if (window_ == nullptr) {
        OpenEditor();
    } else {
        FollowPlace();
    }
    CPaintObject::PlaceChanged();
}

void CControlClient_vst2::OpenEditor() {
    const platform::NativeWindow* native = view()->window();
    std::string error;
    // The clip window starts anywhere with any size: FollowPlace sets both.
    clip_ = platform::EmbedWindow::Create(native->handle(), 0, 0, 1, 1, &error);
    if (clip_ != nullptr) {
        window_ = platform::EmbedWindow::Create(clip_->handle(), 0, 0, std::max(width(), 1),
                                                std::max(height(), 1), &error);
    }
    if (window_ == nullptr) {
        clip_.reset();
        return;
    }
    FollowPlace();
    module_.set_editor_resizer([this](int w, int h) { return ResizeEditor(w, h); });
    module_.wrapper().Dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(window_->handle()));
    module_.RequestIdle();
}

void CControlClient_vst2::CloseEditor() {
    if (window_ == nullptr) return;
    module_.set_editor_resizer(nullptr);
    module_.wrapper().Dispatch(vst::effEditClose);
    window_.reset();
    clip_.reset();
}

void CControlClient_vst2::FollowPlace() {
    if (window_ == nullptr) return;
    const Rect shows = VisibleInView({0, 0, width(), height()});
    if (IsEmpty(shows)) {
        clip_->Show(false);
        return;
    }
    const Point at = PositionInView();
    clip_->Move(shows.left, shows.top);
    clip_->Resize(shows.right - shows.left, shows.bottom - shows.top);
    window_->Move(at.x - shows.left, at.y - shows.top);
    clip_->Show(true);
}

bool CControlClient_vst2::ResizeEditor(int w, int h) {
    constexpr int kLargest = 16384;
    if (window_ == nullptr || w <= 0 || h <= 0 || w > kLargest || h > kLargest) return false;
    window_->Resize(w, h);
    SetRect({rect().left, rect().top, rect().left + w, rect().top + h});
    // The scroll range follows the size; an offset beyond the new end comes back.
    if (auto* area = dynamic_cast<ScrollDecorator*>(parent()))
        area->ScrollTo(area->origin_offset());
    FollowPlace();
    return true;
}

// ---- the generated table -------------------------------------------------------------------

namespace {

// A row's typed value: the parameter's value (0..1) as a number. It follows the parameter as
// the display-text adapter does (a value change is a change of that text); a number typed in
// goes through SetNormalised, like the bar, so the library's text, the bar and the host hear of
// it. Anything that isn't a number is ignored.
class TypedValue final : public ParamMsgMap {
public:
    // `gesture` reports the edit on the parameter itself (the field reports it on the adapter,
    // which no host knows).
    using Gesture = std::function<void(generic_parameter& parameter, bool begins)>;
    TypedValue(generic_parameter& target, Gesture gesture)
        : ParamMsgMap(target, param_aspect::kDisplayText), gesture_(std::move(gesture)) {}
    std::string GetValueText() const override {
        if (target() == nullptr) return {};
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(target()->GetNormalised()));
        return text;
    }
    void SetValueText(std::string_view text) override {
        if (target() == nullptr) return;
        const std::string copy(text);
        char* end = nullptr;
        const float x = std::strtof(copy.c_str(), &end);
        if (end == copy.c_str() || !std::isfinite(x)) return;
        generic_parameter& p = *target();
        gesture_(p, true);
        p.SetNormalised(std::clamp(x, 0.0f, 1.0f));
        gesture_(p, false);
    }
    bool IsValueEditable() const override { return target() != nullptr; }

private:
    Gesture gesture_;
};

}  // namespace

CControlClient_vst1::CControlClient_vst1(Ctl_VST_Plugin& module, const Rect& rect)
    : CPaintObject(&module, rect), module_(module) {
    listened_ = Shown();
    for (parameter_vst* p : listened_) p->AddListener(this);
    for (size_t i = 0; i < listened_.size(); ++i) {
        typed_.push_back(
            std::make_unique<TypedValue>(*listened_[i], [this](generic_parameter& p, bool begins) {
                if (PanelView* v = view()) v->ReportEditGesture(p, begins);
            }));
        const int top = static_cast<int>(i + 1) * kRowHeight;
        AddChild(std::make_unique<CMyEdit2>(
            &module, *typed_.back(),
            Rect{kColumns[2] + 1, top + 1, kColumns[3] - 1, top + kRowHeight - 1}));
    }
}

CControlClient_vst1::~CControlClient_vst1() {
    // The fields watch the adapters: they go first.
    DeleteChildren();
    for (parameter_vst* p : listened_) p->RemoveListener(this);
}

std::vector<parameter_vst*> CControlClient_vst1::Shown() const {
    std::vector<parameter_vst*> shown;
    for (const auto& p : module_.vst_parameters()) {
        if (p == nullptr || !p->IsPerPatch()) continue;
        const std::string name = p->GetName();
        if (name == "Program" || name == "Program Name") continue;
        shown.push_back(p.get());
    }
    return shown;
}

std::vector<std::vector<std::string>> CControlClient_vst1::Rows() const {
    std::vector<std::vector<std::string>> rows = {{"Name", "Value", "Units"}};
    for (parameter_vst* p : listened_) {
        rows.push_back({p->GetName(), p->GetDisplayText(), p->GetUnits()});
    }
    return rows;
}

void CControlClient_vst1::Paint(PaintContext& pc) {
    SkinManager& skins = SkinManager::Instance();
    const SkinFontInfo& style = skins.TextStyle(skin(), 0);
    const auto rows = Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const int top = static_cast<int>(r) * kRowHeight;
        if (r > 0 && r - 1 < listened_.size()) {
            // The value's bar under its text.
            const float x = std::clamp(listened_[r - 1]->GetNormalised(), 0.0f, 1.0f);
            const int left = kColumns[1] + 1;
            const int width = kColumns[2] - 1 - left;
            const int right = left + static_cast<int>(x * static_cast<float>(width) + 0.5f);
            if (right > left) pc.FillRect({left, top + 2, right, top + kRowHeight - 2}, kBarColour);
        }
        // Name, the library's text over the bar, units (the typed value is a field).
        for (size_t c = 0; c < 3; ++c) {
            const size_t column = c == 2 ? 3 : c;
            const Rect box{kColumns[column] + 2, top, kColumns[column + 1] - 2, top + kRowHeight};
            skins.DrawText(pc, style, rows[r][c], box, kTextLeft, false);
        }
    }
    PaintChildren(pc);
}

parameter_vst* CControlClient_vst1::ValueCellAt(Point p) const {
    if (p.x < kColumns[1] || p.x >= kColumns[2] || p.y < kRowHeight) return nullptr;
    const size_t row = static_cast<size_t>(p.y / kRowHeight) - 1;
    return row < listened_.size() ? listened_[row] : nullptr;
}

float CControlClient_vst1::ValueAtX(int x) {
    const int left = kColumns[1] + 1;
    const int width = kColumns[2] - 1 - left;
    return std::clamp(static_cast<float>(x - left) / static_cast<float>(width), 0.0f, 1.0f);
}

void CControlClient_vst1::Edit(parameter_vst& parameter, bool begins) {
    if (PanelView* v = view()) v->ReportEditGesture(parameter, begins);
}

void CControlClient_vst1::OnButtonDown(Point p, unsigned /*modifiers*/) {
    parameter_vst* parameter = ValueCellAt(p);
    if (parameter == nullptr) return;
    dragged_ = parameter;
    TakeCapture();
    Edit(*parameter, true);
    parameter->SetNormalised(ValueAtX(p.x));
}

void CControlClient_vst1::OnMouseMove(Point p, unsigned /*modifiers*/) {
    if (dragged_ != nullptr) dragged_->SetNormalised(ValueAtX(p.x));
}

void CControlClient_vst1::OnButtonUp(Point /*p*/, unsigned /*modifiers*/) {
    if (dragged_ == nullptr) return;
    Edit(*dragged_, false);
    dragged_ = nullptr;
    ReleaseCapture();
}

void CControlClient_vst1::OnWheel(Point p, int steps, unsigned modifiers) {
    parameter_vst* parameter = ValueCellAt(p);
    if (parameter == nullptr) {
        // Outside the value cells the wheel scrolls a long table.
        if (parent() != nullptr) parent()->OnWheel(p, steps, modifiers);
        return;
    }
    if (steps == 0) return;
    const float step = (modifiers & platform::kShift) != 0 ? 0.001f : 0.01f;
    Edit(*parameter, true);
    parameter->SetNormalised(
        std::clamp(parameter->GetNormalised() + static_cast<float>(steps) * step, 0.0f, 1.0f));
    Edit(*parameter, false);
}

void CControlClient_vst1::AddMenuItems(std::vector<platform::MenuItem>& items) {
    module_.AddMenuItems(items);
}

void CControlClient_vst1::OnCommand(int command, Point /*p*/) {
    module_.RunCommand(command);
}

void CControlClient_vst1::OnNotify(Notifier& sender, int code, int argument) {
    if (code == param_notify::kDestroyed) {
        listened_.erase(std::remove(listened_.begin(), listened_.end(), &sender), listened_.end());
        if (dragged_ == &sender) dragged_ = nullptr;
        return;
    }
    CPaintObject::OnNotify(sender, code, argument);
    Invalidate();
}

// ---- the module's own drawing -----------------------------------------------------------------

CHostedVstDrawing::CHostedVstDrawing(Ctl_VST_Plugin& module, const Rect& rect)
    : CPaintObject(&module, rect), module_(module) {}

std::vector<std::string> CHostedVstDrawing::Lines() const {
    std::vector<std::string> lines;
    if (!module_.has_library()) lines.push_back("LOAD ERROR");
    if (module_.last_write_minute >= 0) {
        char text[32];
        std::snprintf(text, sizeof text, "CREATED %d:%02d", module_.last_write_hour,
                      module_.last_write_minute);
        lines.push_back(text);
    }
    return lines;
}

void CHostedVstDrawing::Paint(PaintContext& pc) {
    SkinManager& skins = SkinManager::Instance();
    const SkinFontInfo& normal = skins.TextStyle(skin(), 0);
    SkinFontInfo error = normal;
    // Styles hold colours as 0x00BBGGRR; the swap of red and blue goes both ways.
    error.colour = SkinColourToRgb(kErrorColour);
    int top = 2;
    for (const std::string& line : Lines()) {
        const bool is_error = line == "LOAD ERROR";
        skins.DrawText(pc, is_error ? error : normal, line, {2, top, width() - 2, top + 16},
                       kTextLeft, false);
        top += 16;
    }
    PaintChildren(pc);
}

// ---- the element ---------------------------------------------------------------------------

std::unique_ptr<CVisualOb> MakeHostedVstPanel(Ctl_VST_Plugin& module, const Rect& rect,
                                              ScrollDecorator::Bars bars) {
    if (!module.has_library()) return std::make_unique<CHostedVstDrawing>(module, rect);
    if (module.wrapper().editor_open) {
        platform::ShowMessage("Can't open VST Panel twice");
        return nullptr;
    }
    auto scroller = std::make_unique<ScrollDecorator>(rect, bars);
    // Without a display no editor can show, and some libraries crash when asked for one.
    const bool editor = module.wrapper().HasFlag(vst::effFlagsHasEditor) && !module.prefer_table &&
                        platform::DisplayAvailable();
    if (editor) {
        const Rect editor = CControlClient_vst2::EditorRect(module);
        scroller->SetContent(std::make_unique<CControlClient_vst2>(module, editor));
    } else {
        const int rows = 1 + static_cast<int>(module.vst_parameters().size());
        // The table's own size: stretched to the area it would need a sideways bar as soon as
        // a long one takes a vertical bar.
        scroller->SetContent(std::make_unique<CControlClient_vst1>(
            module,
            Rect{0, 0, CControlClient_vst1::kColumns[4], rows * CControlClient_vst1::kRowHeight}));
    }
    return scroller;
}

}  // namespace md
