// Patch parameters on the document side: made for a plug, loading patches onto their control
// side, edits, copies, values arriving from the engine, removal with their module, binding
// after a load, and the table of kinds.
#include "parameters/patch_parameter.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "document/connect.h"
#include "document/patch_document.h"
#include "document/plug.h"
#include "engine/lock_free_fifo.h"
#include "engine/message_stream.h"
#include "parameters/dsp_patch_parameter.h"
#include "parameters/patch_manager.h"
#include "parameters/patch_messages.h"
#include "parameters/persistance_register.h"
#include "tests/parameters/param_test_types.h"

namespace md {
namespace {

// Counts the refreshes of a variable and notes whether its parameter was reporting a value
// from the engine at each one.
template <class T, class M>
struct Watcher : control_std<T, M> {
    // When parameter is left null, every refresh is recorded as not reporting.
    const PatchParameter_base* parameter = nullptr;
    std::vector<T> seen;
    std::vector<bool> reporting;
    // The reporting flag is sampled at the moment of the refresh. This lets a test prove that a
    // value from the engine is shown while reporting is true, and only then.
    void Refresh() override {
        seen.push_back(this->get());
        reporting.push_back(parameter != nullptr && parameter->reporting());
    }
};

struct PatchMemory : testing::Test {
    test::ControlPatch patch;
    CPatchManager& pm = *patch.root->patch_manager();
    // The test module is added to the patch's root, and its plugs are found by name.
    CUG& plugs = patch.Add<CUG>(test::kTestPlugs);

    CPlug2& Plug(const char* name) { return *plugs.FindPlug(name); }

    // A float parameter whose patch n holds n / 2.
    PatchParameter_float& Halves() {
        auto& p = dynamic_cast<PatchParameter_float&>(pm.FindOrCreateParameter(Plug("Volts")));
        for (int n = 0; n < 128; ++n) p.set_value(n, 0.5f * static_cast<float>(n));
        return p;
    }
};

TEST_F(PatchMemory, AParameterMadeForAPlugHasTheKindOfItsDataTypeAndItsValueEverywhere) {
    // The plug values are set before any parameter exists, so each new parameter copies its plug's
    // value into every patch.
    Plug("Volts").set_value("12.5");
    Plug("Mode").set_value("2");
    Plug("File Name").set_value("a.wav");
    Plug("Flag").set_value("1");
    const struct {
        const char* plug;
        int32_t type_id;
        std::string value_text;  // every patch's value
        std::string meta;        // choices or extension
    } cases[] = {
        {"Volts", 5, "12.5", ""},
        {"Mode", 0, "2", "Off,On,Auto"},
        {"File Name", 1, "a.wav", "wav"},
        {"Flag", 0, "1", ""},
    };
    // Handles are expected as 0, 1, 2, 3 in creation order. The second FindOrCreateParameter for
    // the same plug must not take a handle.
    int32_t handle = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plug);
        PatchParameter_base& p = pm.FindOrCreateParameter(Plug(c.plug));
        EXPECT_EQ(&pm.FindOrCreateParameter(Plug(c.plug)), &p) << "found, not made again";
        EXPECT_EQ(p.TypeId(), c.type_id);
        EXPECT_EQ(p.handle(), handle++);
        EXPECT_EQ(p.name, c.plug);
        EXPECT_EQ(p.plug, &Plug(c.plug));
        // Patches 0, 64 and 127 sample the first, a middle and the last slot. "Flag" gets the list
        // kind (0) with no choices.
        for (int patch : {0, 64, 127}) {
            if (auto* f = dynamic_cast<PatchParameter_float*>(&p)) {
                EXPECT_EQ(f->value(patch), std::stof(c.value_text));
            } else if (auto* l = dynamic_cast<PatchParameter_list*>(&p)) {
                EXPECT_EQ(l->value(patch), std::stoi(c.value_text));
                EXPECT_EQ(l->variable().meta_data().list, c.meta);
            } else if (auto* t = dynamic_cast<PatchParameter_text*>(&p)) {
                EXPECT_EQ(t->value(patch), c.value_text);
                EXPECT_EQ(t->variable().meta_data().extension, c.meta);
            }
        }
        // The control side shows the same text as the plug's value.
        EXPECT_EQ(p.control_side().ValueText(), c.value_text);
    }
}

TEST_F(PatchMemory, PatchChangesAndEditsUseSlotZeroWhileIgnoringProgramChanges) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignoring" : "following");
        // Patch 0 is reselected before Halves, so the first SetCurrentPatch(4) of each pass is a
        // real change.
        pm.SetCurrentPatch(0);
        PatchParameter_float& p = Halves();
        p.ignore_program_change = ignore;
        for (int n : {4, 7, 127, 2}) {
            pm.SetCurrentPatch(n);
            // When ignoring, every patch shows slot 0, which Halves set to 0.0. When following,
            // patch n shows n / 2, for example 3.5 for patch 7.
            EXPECT_EQ(p.variable().get(), ignore ? 0.0f : 0.5f * static_cast<float>(n));
        }
        // An edit on the control side lands in the slot that patch 2 uses.
        p.variable().set(9.0f);
        EXPECT_EQ(p.value(0), ignore ? 9.0f : 0.0f);
        // When ignoring, slot 2 keeps the 1.0 that Halves gave it.
        EXPECT_EQ(p.value(2), ignore ? 1.0f : 9.0f);
        // The edited value stays when coming back to the patch.
        pm.SetCurrentPatch(5);
        pm.SetCurrentPatch(2);
        // Both modes show 9 again. When ignoring, that 9 comes from slot 0; when following, it
        // comes from slot 2.
        EXPECT_EQ(p.variable().get(), 9.0f);
    }
}

TEST_F(PatchMemory, SelectingTheCurrentPatchAgainChangesNothing) {
    PatchParameter_float& p = Halves();
    Watcher<float, MetaData_float> w;
    ASSERT_TRUE(w.Attach(p.variable()));
    pm.SetCurrentPatch(6);
    p.variable().set(1.25f);
    // Refreshes from the earlier patch change and edit are cleared, so only the reselection is
    // measured.
    w.seen.clear();
    pm.SetCurrentPatch(6);
    patch.root->SelectProgram(6);
    EXPECT_TRUE(w.seen.empty());
    // The edit of 1.25 is kept rather than reloaded over by the reselection.
    EXPECT_EQ(p.value(6), 1.25f);
}

TEST_F(PatchMemory, CopyingAPatchRangeCopiesValuesAndShowsACopiedCurrentPatch) {
    PatchParameter_float& p = Halves();
    pm.SetCurrentPatch(10);
    pm.CopyPatchRange(3, 8, 200);  // the range ends at patch 127
    // Patch 7 lies before the destination and keeps its own value, 3.5.
    EXPECT_EQ(p.value(7), 3.5f);
    // The source, patch 3, holds 1.5, and that value is copied into every patch from 8 through
    // 127.
    for (int n : {8, 10, 127}) EXPECT_EQ(p.value(n), 1.5f) << n;
    EXPECT_EQ(p.variable().get(), 1.5f) << "the current patch was overwritten";
    // With a source patch out of range, nothing is copied, and patch 0 keeps its 0.0.
    pm.CopyPatchRange(200, 0, 1);  // no such source patch
    EXPECT_EQ(p.value(0), 0.0f);
}

// A "ppc" or "lern" message as the engine writes it, read by the parameter.
void Deliver(PatchParameter_base& p, int32_t id, auto write) {
    // The writer's scope closes before the reader is made. The parameter is then given the message
    // id and the stream, as the engine would hand them over.
    lock_free_fifo queue(256);
    {
        my_msg_que_output_stream out(queue);
        write(out);
    }
    my_msg_que_input_stream in(queue);
    p.OnUiMessage(id, &in);
    // An empty queue afterwards shows that OnUiMessage read exactly the bytes that were written.
    EXPECT_TRUE(queue.IsEmpty()) << "the whole payload is read";
}

TEST_F(PatchMemory, AValueFromTheEngineIsStoredAndShownWhileReporting) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignoring" : "following");
        pm.SetCurrentPatch(0);
        PatchParameter_float& p = Halves();
        p.ignore_program_change = ignore;
        pm.SetCurrentPatch(3);
        Watcher<float, MetaData_float> w;
        w.parameter = &p;
        ASSERT_TRUE(w.Attach(p.variable()));
        w.seen.clear();
        w.reporting.clear();

        // The message is the kEdit byte followed by the value.
        Deliver(p, patch_msg::kPpc, [](my_output_stream& out) {
            out.write_byte(patch_msg::kEdit);
            patch_msg::WriteValue(out, 7.75f);
        });
        // When following, the value lands in the current patch, 3, and patch 0 stays at 0.0. When
        // ignoring, it lands in slot 0, and patch 3 keeps 1.5.
        EXPECT_EQ(p.value(ignore ? 0 : 3), 7.75f);
        EXPECT_EQ(p.value(ignore ? 3 : 0), ignore ? 1.5f : 0.0f);
        EXPECT_EQ(w.seen, std::vector<float>{7.75f});
        // Exactly one refresh, made while reporting. Reporting is false again once the message has
        // been handled.
        EXPECT_EQ(w.reporting, std::vector<bool>{true});
        EXPECT_FALSE(p.reporting());
    }

    PatchParameter_base& text = pm.FindOrCreateParameter(Plug("File Name"));
    Deliver(text, patch_msg::kPpc, [](my_output_stream& out) {
        // A kPatchChange message also sets the shown value of a text parameter.
        out.write_byte(patch_msg::kPatchChange);
        patch_msg::WriteValue(out, std::string_view("d\xC3\xA9j\xC3\xA0.wav"));
    });
    EXPECT_EQ(text.control_side().ValueText(), "d\xC3\xA9j\xC3\xA0.wav");

    // A learn message carries only the controller number, which becomes the parameter's
    // controller.
    Deliver(text, patch_msg::kLearn, [](my_output_stream& out) { out.write_int(0x02000007); });
    EXPECT_EQ(text.midi_controller, 0x02000007);
}

// The bytes of a message payload as a parameter writes it.
std::vector<uint8_t> Payload(auto write) {
    lock_free_fifo queue(256);
    {
        my_msg_que_output_stream out(queue);
        write(out);
    }
    // Every readable byte is taken in order, so the result is the whole payload as written.
    std::vector<uint8_t> bytes(static_cast<size_t>(queue.ReadableBytes()));
    queue.Read(bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

TEST_F(PatchMemory, InitCarriesKindHandlesPlugValueAndMetaData) {
    auto& list = dynamic_cast<PatchParameter_list&>(pm.FindOrCreateParameter(Plug("Mode")));
    auto& level = dynamic_cast<PatchParameter_float&>(pm.FindOrCreateParameter(Plug("Volts")));
    list.set_value(3, 2);
    list.midi_controller = 0x02000001;
    level.set_value(0, 1.5f);
    level.ignore_program_change = true;
    level.SetMetaData(MetaData_float{-5, 5});
    // The current patch 3 is chosen so that it differs from slot 0. The list must send patch 3's
    // value, while the level, which ignores program changes, sends slot 0.
    pm.SetCurrentPatch(3);

    // le32 appends a 32-bit value in little-endian byte order.
    const auto le32 = [](std::vector<uint8_t>& b, uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto module = static_cast<uint32_t>(plugs.handle());
    std::vector<uint8_t> expected;
    // 21 is the DSP kind for the list parameter; the table test below maps GUI kind 0 to 21.
    le32(expected, 21);
    le32(expected, static_cast<uint32_t>(list.message_handle()));
    le32(expected, module);
    le32(expected, 1);  // "Mode" is the unit's second plug
    le32(expected, 0x02000001);
    expected.insert(expected.end(), {2, 0});  // the value of patch 3
    // 12 UTF-16 units: the 11 characters of "Off,On,Auto" plus a terminating zero, each written as
    // a low byte then 0.
    le32(expected, 12);                       // "Off,On,Auto" and its zero, in UTF-16
    for (char c : std::string("Off,On,Auto")) expected.insert(expected.end(), {uint8_t(c), 0});
    expected.insert(expected.end(), {0, 0});
    EXPECT_EQ(Payload([&](my_output_stream& out) { list.WriteInit(out); }), expected);

    expected.clear();
    // 22 is the DSP kind for the float parameter. The plug index is 0 because "Volts" is the
    // unit's first plug.
    le32(expected, 22);
    le32(expected, static_cast<uint32_t>(level.message_handle()));
    le32(expected, module);
    le32(expected, 0);
    le32(expected, 0xFFFFFFFF);                     // no controller
    le32(expected, std::bit_cast<uint32_t>(1.5f));  // slot 0: it ignores program changes
    // The range -5..5 set above is sent as two 32-bit integers.
    le32(expected, static_cast<uint32_t>(-5));
    le32(expected, 5);
    EXPECT_EQ(Payload([&](my_output_stream& out) { level.WriteInit(out); }), expected);
}

TEST_F(PatchMemory, RemovingAModuleRemovesTheParametersOfItsPlugsAndOfModulesInside) {
    CContainer& sub = patch.Add<CContainer>("Container");
    CUG& inner = patch.Add<CUG>(test::kTestPlugs, &sub);
    pm.FindOrCreateParameter(Plug("Volts"));
    pm.FindOrCreateParameter(*inner.FindPlug("Mode"));
    pm.FindOrCreateParameter(*inner.FindPlug("Volts"));
    ASSERT_EQ(pm.parameters().size(), 3u);
    // Deleting the sub-container also removes the two parameters on the module inside it, leaving
    // only the one on the root's module.
    patch.root->DeleteChild(&sub);
    ASSERT_EQ(pm.parameters().size(), 1u);
    EXPECT_EQ(pm.parameters().begin()->second->plug, &Plug("Volts"));
    patch.root->DeleteChild(&plugs);
    EXPECT_TRUE(pm.parameters().empty());
}

TEST(PatchMemoryLoad, ParametersAreBoundToTheirPlugsAfterALoad) {
    test::RegisterParamTestTypes();
    ApplicationFiles files;
    PatchDocument doc(files);
    {
        std::unique_ptr<CDocOb> root = Registry().CreateDocObject("Container");
        // Registry returns a CDocOb, so ownership is released and taken over as a CContainer to
        // become the root.
        doc.set_root(std::unique_ptr<CContainer>(static_cast<CContainer*>(root.release())));
    }
    CPatchManager& pm = doc.root()->EnsurePatchManager();
    std::unique_ptr<CDocOb> module = Registry().CreateDocObject(test::kTestPlugs);
    // The plug is found before the module is moved into the root. Moving the unique_ptr keeps the
    // same object, so this reference stays valid.
    CPlug2& mode = *static_cast<CUG*>(module.get())->FindPlug("Mode");
    doc.root()->AddChild(std::move(module));
    auto& list = dynamic_cast<PatchParameter_list&>(pm.FindOrCreateParameter(mode));
    list.set_value(3, 2);
    // An output offers the choices of what it drives, once its connection is attached.
    std::unique_ptr<CDocOb> entry = Registry().CreateDocObject(test::kTestListEntry);
    CPlug2& choice = *static_cast<CUG*>(entry.get())->FindPlug("Choice");
    doc.root()->AddChild(std::move(entry));
    // An output connected to "Mode", so that its parameter can take the choices of what it drives.
    ASSERT_NE(Connect(choice, mode), nullptr);
    pm.FindOrCreateParameter(choice);
    // The current patch is set to 3 so that the loaded control side has to show patch 3's value,
    // 2, not slot 0.
    pm.SetCurrentPatch(3);

    ApplicationFiles files2;
    PatchDocument loaded(files2);
    LoadOptions options;
    options.plugin_mode = false;
    // The saved bytes are loaded into a second document with plugin_mode off. Every check below
    // looks only at the loaded copy.
    ASSERT_TRUE(loaded.LoadFromBytes(doc.Save(), options)) << loaded.error();
    const CPatchManager* pm2 = loaded.root()->patch_manager();
    ASSERT_NE(pm2, nullptr);
    // Handle 0 is the "Mode" parameter, made first; handle 1 is the parameter on the "Choice"
    // output.
    auto* list2 = dynamic_cast<PatchParameter_list*>(pm2->FindParameter(0));
    ASSERT_NE(list2, nullptr);
    ASSERT_NE(list2->plug, nullptr);
    EXPECT_EQ(list2->plug->GetName(), "Mode") << "the plug belongs to its module";
    EXPECT_EQ(list2->variable().meta_data().list, "Off,On,Auto");
    EXPECT_EQ(list2->variable().get(), 2) << "the control side shows the current patch";
    EXPECT_EQ(list2->manager(), pm2);
    auto* choice2 = dynamic_cast<PatchParameter_list*>(pm2->FindParameter(1));
    ASSERT_NE(choice2, nullptr);
    EXPECT_EQ(choice2->variable().meta_data().list, "Off,On,Auto");
}

// There are six kinds: GUI kinds 0, 1 and 5, and DSP kinds 20, 21 and 22. The ids 2, -1 and 23
// must create nothing on either side.
TEST(PersistanceRegisterTable, NamesTheSixKindsByTheirIds) {
    const struct {
        int32_t id;
        bool gui;
        bool dsp;
    } cases[] = {{0, true, false},  {1, true, false},   {5, true, false},
                 {20, false, true}, {21, false, true},  {22, false, true},
                 {2, false, false}, {-1, false, false}, {23, false, false}};
    EXPECT_EQ(PersistanceRegister::Entries().size(), 6u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto gui = PersistanceRegister::CreatePatchParameter(c.id);
        const auto dsp = PersistanceRegister::CreateDspParameter(c.id);
        // These ASSERTs settle which ids create something. When nothing was created, the checks
        // below fall back to c.id and pass.
        ASSERT_EQ(gui != nullptr, c.gui);
        ASSERT_EQ(dsp != nullptr, c.dsp);
        EXPECT_EQ(gui ? gui->TypeId() : c.id, c.id);
        EXPECT_EQ(dsp ? dsp->TypeId() : c.id, c.id);
    }
    // Each GUI kind names the DSP kind of the same value type.
    EXPECT_EQ(PersistanceRegister::CreatePatchParameter(0)->DspTypeId(), 21);
    EXPECT_EQ(PersistanceRegister::CreatePatchParameter(1)->DspTypeId(), 20);
    EXPECT_EQ(PersistanceRegister::CreatePatchParameter(5)->DspTypeId(), 22);
}

}  // namespace
}  // namespace md
