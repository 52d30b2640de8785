// CPlugin: a module whose type lives in an external module library, named in the patch by the
// library's type identifier. CPlugin2 (second generation) also has a GUI part: an instance the
// library makes with makeModule's profile 2, which may draw an area on the panel, take the
// mouse there, exchange data with the module's DSP part and read and set the module's plugs.
//
// Document side; user-interface thread only (the GUI part's calls included).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/module.h"
#include "extmodule/module_interface.h"

namespace md {

class CPlugin : public CUG {
    MD_SERIAL_CLASS()

public:
    // The identifier the patch names; kept when no library offers it, so that it is written
    // back unchanged.
    const std::string& plugin_id() const { return plugin_id_; }

    // A new module of an external type names the type's identifier.
    void CreateFromType(Module_Info* type) override;

    // Loading: the type registered under the identifier; when none is, the built-in "Plugin"
    // type stands in (the stored type id kept), and the user is told "Can't load Module.
    // '<identifier>'" once per load.
    void Serialize(Archive& ar) override;

private:
    std::string plugin_id_;
};

// A visual object showing a module's GUI area (the panel layer makes them). The GUI part is
// handed its address as the window object and names it back in some calls; only views
// attached to the module are served.
class ModuleGuiView {
public:
    virtual ~ModuleGuiView() = default;
    // GUIHOST_INVALIDATE: paint the area again.
    virtual void Redraw() = 0;
    // The size or the drawing switch of the area changed.
    virtual void AreaChanged() = 0;
    // GUIHOST_GET_TEXT_STYLE: the style `name` of the view's skin; answers the handle of its
    // font (valid while the view lives), or 0.
    virtual intptr_t TextStyle(std::string_view name, ModuleTextStyle& out) = 0;
    // GUIHOST_GET_WINDOW: the native window showing the view, 0 off screen.
    virtual intptr_t WindowHandle() const = 0;
};

// Notification code a CPlugin2 sends its listeners when its GUI part changed its area.
inline constexpr int kModuleGuiAreaChanged = 61;

class CPlugin2 : public CPlugin {
    MD_SERIAL_CLASS()

public:
    // Sends GUI_CLOSE to the GUI part; the module frees it.
    ~CPlugin2() override;

    Rect panel_rect;  // where the area lies on the panel (its size comes from the GUI part)
    Rect* PanelRect() override { return &panel_rect; }

    void Serialize(Archive& ar) override;
    // Both make the GUI part, the document object now being complete: a new module from its
    // type, a loaded one once its plugs are in place.
    void CreateFromType(Module_Info* type) override;
    void FinishLoadedPlugs() override;
    // GUI_PIN_CHANGED for the plug's index.
    void OnPlugChanged(CPlug2* plug) override;
    // A data message from the DSP part (HOST_TO_GUI), passed on with GUI_DATA.
    void OnUiMessage(int32_t id, my_input_stream* stream) override;

    bool has_gui() const { return gui_ != nullptr; }
    // A call of the GUI part's dispatcher; 0 without one.
    intptr_t GuiDispatch(int32_t opcode, intptr_t index = 0, intptr_t value = 0,
                         void* ptr = nullptr, float opt = 0.0f);
    // The GUI part draws on the panel only with a width above 0.
    bool DrawsOnPanel() const { return gui_ != nullptr && gui_width_ > 0; }
    int32_t gui_width() const { return gui_width_; }
    int32_t gui_height() const { return gui_height_; }
    // Bit 0: the GUI part draws (GUIHOST_PUT_DRAWS, GUIHOST_PUT_FLAGS).
    int32_t gui_flags() const { return gui_flags_; }
    bool gui_flag() const { return gui_flag_; }

    // Views showing the area register while they live.
    void AttachView(ModuleGuiView* view);
    void DetachView(ModuleGuiView* view);

    // The GUI host callback: one call of the GUI part. Unknown opcodes and calls that fail
    // their checks answer 0.
    intptr_t OnGuiHostCall(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
    // The GUI part's record while it is being made or held; for the callback's check.
    const ModuleGuiInstance* gui_record() const { return gui_; }
    bool making_gui() const { return making_gui_; }

private:
    void MakeGuiPart();
    ModuleGuiView* AttachedView(intptr_t address) const;
    CPlug2* PinAt(intptr_t index) const;
    intptr_t ToDsp(intptr_t count, const void* bytes);
    intptr_t AddPin(intptr_t direction, intptr_t data_type, const char* name);
    intptr_t AddPatchParameter(intptr_t index);
    intptr_t GetPinValue(intptr_t index, void* out) const;
    intptr_t PutPinValue(intptr_t index, intptr_t value, float opt);
    intptr_t PutPinMeta(intptr_t index, const char* text);
    intptr_t GetPinTextW(intptr_t index, intptr_t size, void* out) const;
    intptr_t TextStyle(intptr_t view, intptr_t name, void* out) const;

    ModuleGuiInstance* gui_ = nullptr;
    bool making_gui_ = false;
    int32_t gui_width_ = 0;
    int32_t gui_height_ = 0;
    int32_t gui_flags_ = 0;
    bool gui_flag_ = false;
    std::vector<ModuleGuiView*> views_;
    std::string pin_text_;           // GUIHOST_GET_PIN_TEXT's answer, until the next call
    std::vector<uint8_t> gui_data_;  // GUI_DATA's bytes
};

// The GUI host callback handed to makeModule's profile 2; finds the CPlugin2 through the
// record's host handle.
intptr_t MD_CDECL ModuleGuiHostCallback(void* record, int32_t opcode, intptr_t index,
                                        intptr_t value, void* ptr, float opt);

}  // namespace md
