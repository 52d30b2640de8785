// Control module types with the plugs the parameter rules read ("Lo Value", "Hi Value", the
// MIDI settings, "Appearance"), registered once for the parameter tests, and a patch whose
// root container has patch memory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/class_catalogue.h"
#include "document/container.h"
#include "document/control.h"
#include "document/module_info.h"
#include "document/module_registry.h"
#include "parameters/generic_parameter.h"
#include "parameters/notifier.h"

namespace md::test {

// Registry ids of the test module types; tests create objects by these ids once
// RegisterParamTestTypes has run.
inline constexpr const char* kTestSlider = "Test Slider";
inline constexpr const char* kTestListEntry = "Test List Entry";
inline constexpr const char* kTestPeakMeter = "Test Peak Meter";
inline constexpr const char* kTestPlugs = "Test Plugs";

inline void RegisterParamTestTypes() {
    ModuleRegistry& r = Registry();
    // The registry is shared by all tests, so the slider's presence marks the whole set as
    // registered and a second call does nothing.
    if (r.FindModule(kTestSlider) != nullptr) return;
    // A factory rather than one vector, because each add moves its plugs into a module and needs a
    // fresh set.
    auto midi_settings = [] {
        return std::vector<InterfaceObject>{
            InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "MIDI Controller ID", "-1",
                                  "<none>=-1,0,1,2", 0x1),
            InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "MIDI NRPN", "0",
                                  "range 0,16255"),
        };
    };
    // Each control type gets its own plugs followed by both MIDI settings plugs; its document
    // factory is looked up by the class name given.
    auto add = [&](const char* id, const char* doc_class, std::vector<InterfaceObject> plugs) {
        ModuleInfoFields f;
        f.id = id;
        f.flags = 0x1180;
        f.doc_class = doc_class;
        f.doc_factory = FindDocFactory(doc_class);
        f.plugs = std::move(plugs);
        for (auto& p : midi_settings()) f.plugs.push_back(std::move(p));
        r.RegisterModule(std::make_unique<Module_Info>(std::move(f)));
    };
    add(kTestSlider, "Ctl_Slider",
        {InterfaceObject::Make(nullptr, DR_OUT, PT_FLOAT, "Signal Out"),
         InterfaceObject::Make(nullptr, DR_PARAMETER, PT_FLOAT, "Lo Value", "0"),
         InterfaceObject::Make(nullptr, DR_PARAMETER, PT_FLOAT, "Hi Value", "10")});
    add(kTestListEntry, "Ctl_Combo",
        {InterfaceObject::Make(nullptr, DR_OUT, PT_ENUM, "Choice", "0"),
         InterfaceObject::Make(nullptr, DR_PARAMETER, PT_ENUM, "Appearance", "0",
                               "Combo Box=0,LED Stack,Selector")});
    // The peak meter has no plugs of its own, only the MIDI settings.
    add(kTestPeakMeter, "Ctl_PeakMeter", {});

    // The plug module is registered with no doc_class or doc_factory set, unlike the control
    // types; its plugs cover several data types and directions.
    ModuleInfoFields f;
    f.id = kTestPlugs;
    f.flags = 0x1100;
    f.plugs = {
        InterfaceObject::Make(nullptr, DR_IN, PT_DOUBLE, "Volts", "12"),
        InterfaceObject::Make(nullptr, DR_IN, PT_ENUM, "Mode", "0", "Off,On,Auto"),
        InterfaceObject::Make(nullptr, DR_IN, PT_TEXT, "File Name", "", "wav", 0x0010),
        InterfaceObject::Make(nullptr, DR_IN, PT_AUDIO, "Audio In", "0"),
        InterfaceObject::Make(nullptr, DR_OUT, PT_FLOAT, "Out"),
        InterfaceObject::Make(nullptr, DR_OUT, PT_FLOAT, "Follower", "0", "", 0x0020),
        InterfaceObject::Make(nullptr, DR_IN, PT_FLOAT, "Hidden", "0", "", 0x0100),
        InterfaceObject::Make(nullptr, DR_IN, PT_FLOAT, "Spare Value", "0", "", 0x000C),
        InterfaceObject::Make(nullptr, DR_PARAMETER, PT_BOOL, "Flag", "0"),
    };
    r.RegisterModule(std::make_unique<Module_Info>(std::move(f)));
}

// A parameter that only stores its value text; everything else comes from the base class.
class TextParameter : public generic_parameter {
public:
    // Meta text and value text are stored as given; nothing is parsed here.
    TextParameter(DataType type, std::string meta, std::string value)
        : type_(type), meta_(std::move(meta)), value_(std::move(value)) {}

    std::string GetUnits() const override { return {}; }
    bool IsPerPatch() const override { return false; }
    bool IsNameEditable() const override { return false; }
    bool IsValueEditable() const override { return true; }
    std::string GetValueText() const override { return value_; }
    // sets counts every call, including ones that write the same text, so tests can tell whether
    // SetValueText ran at all.
    void SetValueText(std::string_view text) override {
        value_.assign(text);
        ++sets;
    }
    std::string GetName() const override { return "p"; }
    void SetName(std::string_view) override {}
    DataType GetDataType() const override { return type_; }
    std::string GetMetaText() const override { return meta_; }
    std::string GetHint() const override { return {}; }
    std::string GetFileExtension() const override { return {}; }
    bool IsFileName() const override { return false; }

    int sets = 0;

private:
    DataType type_;
    std::string meta_;
    std::string value_;
};

// Records every notification it receives.
struct NoticeLog : Notifiable {
    struct Entry {
        Notifier* sender;
        int code;
        int argument;
        // Defaulted equality lets whole logs be compared with EXPECT_EQ.
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::vector<Entry> got;

    void OnNotify(Notifier& sender, int code, int argument) override {
        got.push_back({&sender, code, argument});
    }
    // Only the codes, in arrival order, for tests that ignore sender and argument.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Entry& e : got) codes.push_back(e.code);
        return codes;
    }
};

// A root container with patch memory, holding the modules the tests add.
struct ControlPatch {
    std::unique_ptr<CContainer> root;

    ControlPatch() {
        // Types are registered before the root is made, since Add creates modules by these ids.
        RegisterParamTestTypes();
        // The registry returns a CDocOb; the static_cast takes "Container" to create a CContainer.
        root.reset(static_cast<CContainer*>(Registry().CreateDocObject("Container").release()));
        // Gives the root the patch memory the tests rely on.
        root->EnsurePatchManager();
    }

    template <class T>
    T& Add(const char* id, CContainer* into = nullptr) {
        std::unique_ptr<CDocOb> o = Registry().CreateDocObject(id);
        auto* typed = dynamic_cast<T*>(o.get());
        EXPECT_NE(typed, nullptr) << id;
        (into != nullptr ? into : root.get())->AddChild(std::move(o));
        return *typed;
    }
};

}  // namespace md::test
