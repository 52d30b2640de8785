// Writes the seed corpus of the archive fuzzer: patches built with the document API and saved
// by the writer, one file per tree, into the folder given on the command line.
//
//   make_seeds OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/connect.h"
#include "document/container.h"
#include "document/module_registry.h"
#include "document/patch_document.h"
#include "document/sequencer_doc.h"
#include "fuzz/fuzz_module_types.h"
#include "gui/skin_records.h"
#include "parameters/patch_manager.h"
#include "platform/message_box.h"
#include "plugin/catalogue.h"

namespace {

using namespace md;

[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "make_seeds: %s\n", what.c_str());
    std::exit(1);
}

// Creates through the registry and checks the type before the container takes ownership; `typed`
// is read before the move, because `o` is empty afterwards, and the reference stays good since
// moving the pointer leaves the object where it is.
template <class T = CUG>
T& Add(const std::string& id, CContainer& into) {
    std::unique_ptr<CDocOb> o = Registry().CreateDocObject(id);
    auto* typed = dynamic_cast<T*>(o.get());
    if (typed == nullptr) Die("can't create a '" + id + "'");
    into.AddChild(std::move(o));
    return *typed;
}

// Plugs are looked up by name, and a missing one stops the tool rather than letting a seed be
// written without its connection.
CPlug2& PlugOf(const CUG& m, const char* name) {
    CPlug2* p = m.FindPlug(name);
    if (p == nullptr) Die(std::string("no plug '") + name + "' on " + m.type_id());
    return *p;
}

// The first container IO plug of `m` whose pair has no connection.
CPlugIO2& FreeSpare(const CUG& m) {
    // Only a container IO plug that has a partner and whose pair is still unconnected counts. Die
    // never returns, so the loop's end needs no return.
    for (const auto& p : m.plugs()) {
        auto* x = dynamic_cast<CPlugIO2*>(p.get());
        if (x != nullptr && !x->PairConnected() && x->partner() != nullptr) return *x;
    }
    Die("no free spare on " + m.type_id());
}

// Connect answers null when it refuses a connection; the seed is then built wrongly, so the tool
// stops.
void Join(CPlug2& a, CPlug2& b) {
    if (Connect(a, b) == nullptr) {
        Die("refused: " + a.GetName() + " -> " + b.GetName());
    }
}

// The name is both the file written into the output folder and the label in error messages.
struct Seed {
    const char* name;
    std::function<void(PatchDocument&, ApplicationFiles&)> build;
};

void NewRoot(PatchDocument& doc) {
    // The type is checked before the static_cast, and the object is released straight into the
    // document so nothing owns it twice.
    std::unique_ptr<CDocOb> o = Registry().CreateDocObject("Container");
    if (dynamic_cast<CContainer*>(o.get()) == nullptr) Die("no container type");
    doc.set_root(std::unique_ptr<CContainer>(static_cast<CContainer*>(o.release())));
    doc.root()->EnsurePatchManager();  // as a loaded root has
}

void ModulesAndConnections(PatchDocument& doc, ApplicationFiles&) {
    NewRoot(doc);
    CContainer& r = *doc.root();
    DocumentHeader& h = doc.header();
    h.plugin_id = "Fz01";
    h.document_text = "seed";
    h.vendor_text = "vendor";
    h.product_text = "product";
    h.vst_flags = vst_flag::kInstrument | vst_flag::kWantsHostTime;
    h.panel_width = 320;
    h.panel_height = 200;
    // Add defaults to CUG, so plain modules need no template argument; only containers and
    // sequencers name their class.
    CUG& source = Add(fuzz::kSource, r);
    source.set_title("source");
    CUG& sink = Add(fuzz::kSink, r);
    CUG& sink2 = Add(fuzz::kSink, r);
    // The second sink is disabled and given a rectangle, so the disabled flag and a structure
    // rectangle reach the file.
    sink2.set_disabled_flag(true);
    sink2.set_structure_rect({40, 40, 80, 60});
    CUG& mixer = Add(fuzz::kMixer, r);
    CUG& panel = Add(fuzz::kPanel, r);
    Join(PlugOf(source, "Out"), PlugOf(sink, "In"));
    Join(PlugOf(source, "Level"), PlugOf(sink, "Value"));
    Join(PlugOf(source, "Choice"), PlugOf(sink, "Mode"));
    Join(PlugOf(source, "MIDI Out"), PlugOf(sink2, "MIDI In"));
    Join(PlugOf(source, "GUI Out"), PlugOf(sink2, "GUI In"));
    Join(PlugOf(source, "Name"), PlugOf(sink2, "File"));
    // Each connected spare input leaves a new spare behind.
    Join(PlugOf(source, "Out"), PlugOf(mixer, "Input"));
    // Mixer "Input" is looked up again by name after the join above; the spare behind the first
    // connection gives it a second input to take this one.
    Join(PlugOf(panel, "Through"), PlugOf(mixer, "Input"));
    Join(PlugOf(mixer, "Mix"), PlugOf(panel, "Signal"));
    // "Follow" takes the value of what it drives, here the enum "Mode" of the second sink.
    Join(PlugOf(mixer, "Follow"), PlugOf(sink2, "Mode"));
    // "Setting" is a parameter whose type default is "2", so this value differs from it.
    PlugOf(sink, "Setting").set_value("0.25");
    CPatchManager& pm = *r.patch_manager();
    pm.SetPatchName("First", 0);
    // Naming patch 0 and the last patch, kPatchCount - 1, puts names at both ends of the table;
    // patch 3 is made current.
    pm.SetPatchName("Last", CPatchManager::kPatchCount - 1);
    pm.SetCurrentPatch(3);
}

// root: source -> [outer: spare -> sink, source -> [inner: spare -> mixer -> spare] -> sink,
// source -> spare] -> sink.
void NestedContainers(PatchDocument& doc, ApplicationFiles&) {
    NewRoot(doc);
    CContainer& r = *doc.root();
    CUG& source = Add(fuzz::kSource, r);
    CUG& sink = Add(fuzz::kSink, r);
    auto& outer = Add<CContainer>("Container", r);
    outer.set_title("outer");
    // A new container makes its own IO module; its plugs are the inner side of the container's
    // spares.
    CUG* outer_io = outer.FindIoModule();
    if (outer_io == nullptr) Die("no IO module");
    CUG& outer_sink = Add(fuzz::kSink, outer);
    CUG& outer_source = Add(fuzz::kSource, outer);
    auto& inner = Add<CContainer>("Container", outer);
    inner.set_title("inner");
    inner.SetSpareHidden(true);
    CUG* inner_io = inner.FindIoModule();
    if (inner_io == nullptr) Die("no IO module");
    CUG& inner_mixer = Add(fuzz::kMixer, inner);

    // A spare on the outer face of `outer`: the source joins it from outside, and its partner
    // carries the value on to a module inside.
    CPlugIO2& in = FreeSpare(outer);
    Join(PlugOf(source, "Level"), in);
    Join(*in.partner(), PlugOf(outer_sink, "Value"));
    // The reverse way: a spare on the IO module is reached from inside, and its partner leads out
    // of the container to the root's sink.
    CPlugIO2& out = FreeSpare(*outer_io);
    Join(PlugOf(outer_source, "MIDI Out"), out);
    Join(*out.partner(), PlugOf(sink, "MIDI In"));
    // One level further down, and back up.
    CPlugIO2& deep = FreeSpare(inner);
    Join(PlugOf(outer_source, "Out"), deep);
    Join(*deep.partner(), PlugOf(inner_mixer, "Input"));
    CPlugIO2& back = FreeSpare(*inner_io);
    Join(PlugOf(inner_mixer, "Mix"), back);
    Join(*back.partner(), PlugOf(outer_sink, "In"));
    outer.set_container_flags(1);
    outer.set_skin_name("dark");
}

void FilesAndSkin(PatchDocument& doc, ApplicationFiles& app) {
    NewRoot(doc);
    Add(fuzz::kSource, *doc.root());
    // Paths with a backslash and a slash, an empty file and a 300-byte one.
    doc.files().push_back({"loop.wav", {'R', 'I', 'F', 'F', 0, 1, 2, 3}});
    doc.files().push_back({"songs\\tune.mid", {'M', 'T', 'h', 'd'}});
    doc.files().push_back({"presets/bank.sf2", {}});
    doc.files().push_back({"notes.txt", std::vector<uint8_t>(300, 'x')});
    // The skin goes into the application files passed in, which are the ones the document was made
    // with.
    auto skin = std::make_unique<SkinInfo>();
    skin->set_name("default");
    auto bitmap = std::make_unique<CSkinBitmap>();
    bitmap->name = "knob";
    bitmap->width = 2;
    bitmap->height = 1;
    bitmap->png_data = {0x89, 'P', 'N', 'G', 1, 2, 3};
    skin->AddBitmap(std::move(bitmap));
    auto anim = std::make_unique<CAnimBitmap>();
    anim->name = "slider";
    anim->segment_count = 4;
    anim->frame_width = 8;
    anim->png_data = {0x89, 'P', 'N', 'G'};
    skin->AddBitmap(std::move(anim));
    auto font = std::make_unique<SkinFontInfo>();
    font->name = "label";
    font->family = "Sans";
    font->size = 12;
    skin->AddFont(std::move(font));
    app.skins.push_back(std::move(skin));
}

// One module of every registered type with a document class, so that every record the
// writer knows appears once.
void EveryType(PatchDocument& doc, ApplicationFiles&) {
    NewRoot(doc);
    auto& box = Add<CContainer>("Container", *doc.root());
    // Types whose CreateDocObject answers null are skipped by the if below.
    for (const auto& [id, info] : Registry().modules()) {
        if (info->flags() & module_flag::kIoMod) continue;  // the container made its own
        if (std::unique_ptr<CDocOb> o = Registry().CreateDocObject(id)) box.AddChild(std::move(o));
    }
}

// Both pattern sequencers with edited patterns, slides, rests and a song, so that their records
// start with data in every field.
void Sequencers(PatchDocument& doc, ApplicationFiles&) {
    NewRoot(doc);
    // Order matters: SetStepNumber comes first, then the note, slide and modulation for step 5, a
    // note of -1 for step 6 and a velocity for step 31.
    auto& steps = Add<CStepSeq2>("Step Sequencer", *doc.root());
    steps.SetTempo(93.5f);
    steps.SetPattern(3);
    steps.SetStepCount(32);
    steps.SetStepNumber(5);
    steps.SetNote(60);
    steps.SetSlide(true);
    steps.SetModulation(90);
    steps.SetStepNumber(6);
    steps.SetNote(-1);
    steps.SetStepNumber(31);
    steps.SetVelocity(127);
    steps.CopyPattern(3, 7, 9);
    // In song mode bars 1 and 2 get patterns 7 and -1.
    steps.SetSongMode(true);
    steps.SetBar(1);
    steps.SetPattern(7);
    steps.SetBar(2);
    steps.SetPattern(-1);
    auto& drums = Add<CDrumSeq>("Drum Sequencer", *doc.root());
    drums.SetPattern(0);
    drums.SetStepCount(12);
    // Step bits are set after rows 16 and then 0 are selected, and pattern 31 is cleared.
    drums.SelectRow(16);
    drums.SetStepBit(3, true);
    drums.SelectRow(0);
    drums.SetStepBit(4, true);
    drums.ClearPattern(31);
    drums.SetTempo(300.0f);
}

}  // namespace

int main(int argc, char** argv) {
    md::InstallPluginCatalogue();
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
        return 2;
    }
    // Every message shown while seeds are built or loaded back stops the tool, because Die never
    // returns; the return is never reached.
    platform::SetMessageSink([](const platform::Message& m) {
        Die("unexpected message: " + m.text);
        return platform::MessageResult::Ok;
    });
    // Runs before any seed is built, because they add the fuzz types; calling it again is
    // harmless, since it returns when the source type is already registered.
    fuzz::RegisterFuzzModuleTypes();
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    const Seed seeds[] = {
        {"empty_root", [](PatchDocument& doc, ApplicationFiles&) { NewRoot(doc); }},
        {"modules", ModulesAndConnections},
        {"nested", NestedContainers},
        {"files_and_skin", FilesAndSkin},
        {"every_type", EveryType},
        {"sequencers", Sequencers},
    };
    for (const Seed& s : seeds) {
        // Each seed gets fresh application files and a fresh document, so skins and files of one
        // seed never end up in the next.
        ApplicationFiles app;
        PatchDocument doc(app);
        s.build(doc, app);
        const std::vector<uint8_t> bytes = doc.Save();
        // A seed the reader refuses would teach the fuzzer nothing.
        ApplicationFiles check_app;
        // The check loads into a separate document, with plugin_mode off as the fuzzer uses it.
        PatchDocument check(check_app);
        LoadOptions tool;
        tool.plugin_mode = false;
        if (!check.LoadFromBytes(bytes, tool)) {
            Die(std::string(s.name) + " doesn't load: " + check.error());
        }
        std::ofstream out(dir / s.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // The stream state after the write covers both a file that could not be opened and a write
        // that failed.
        if (!out) Die("can't write into " + dir.string());
        std::printf("%s: %zu bytes\n", s.name, bytes.size());
    }
    return 0;
}
