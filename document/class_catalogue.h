// The classes module types name, found by class name: unit classes (DSP objects), document
// classes and serialisable classes.
//
// document/ knows only its own document and serialisable classes. The layers above install
// theirs at start-up (the module library its units, the plug-in its IO units, the external
// module and hosted plug-in layers their document classes), before the first registry of
// built-in types is built. Building that registry seals the catalogue: a type built from it
// keeps the factories and plugs it found, so a class that arrives later is refused loudly
// instead of leaving types without it.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "document/interface_object.h"

namespace md {

class CDocOb;
class Module_Info;
class ug_base;
struct SerialClass;

// Creates the document-side object of a module type.
using DocFactory = std::unique_ptr<CDocOb> (*)(Module_Info* type);
// Creates the DSP object (unit) of a module type.
using DspFactory = std::unique_ptr<ug_base> (*)(Module_Info* type);
// Appends the plug descriptors of a unit class to `list`, in plug-index order.
using PlugLister = void (*)(Module_Info* type, InterfaceList& list);

// A unit class: how to make one and how to list its plugs (engine/unit_class.h makes both
// from the class).
struct UnitClass {
    std::string_view name;  // "ug_adsr", "ug_oscillator2" ...
    DspFactory make = nullptr;
    PlugLister list_plugs = nullptr;
};

struct DocClass {
    std::string_view name;  // "CUG", "Ctl_Slider" ...
    DocFactory make = nullptr;
};

// Thread-safe: every member takes the catalogue's lock (used on setup paths only).
class ClassCatalogue {
public:
    // Starts with document/'s own document and serialisable classes.
    ClassCatalogue();
    ClassCatalogue(const ClassCatalogue&) = delete;
    ClassCatalogue& operator=(const ClassCatalogue&) = delete;

    // Adds the classes of a table. A class installed already with the same factory is skipped,
    // so installing a table twice does nothing. Throws std::logic_error, installing nothing of
    // the table, for an entry without name or factory (or, for a unit, without plug lister),
    // for a name taken by another factory, and for a new class once the catalogue is sealed.
    void InstallUnitClasses(std::span<const UnitClass> classes);
    void InstallDocClasses(std::span<const DocClass> classes);
    // Serialisable classes are looked up when archives are read, not built into types, so
    // they may come at any time; a name taken by another class throws std::logic_error.
    void InstallSerialClasses(std::span<const SerialClass* const> classes);

    // Called before built-in module types are built from the catalogue. Throws
    // std::logic_error when no unit class has been installed (an entry point forgot to
    // install the module catalogue).
    void Seal();
    bool sealed() const;

    // The class of that name; a UnitClass without factory, or null, when there is none.
    UnitClass FindUnitClass(std::string_view name) const;
    DocFactory FindDocFactory(std::string_view name) const;
    const SerialClass* FindSerialClass(std::string_view name) const;

private:
    mutable std::mutex mutex_;
    std::vector<UnitClass> units_;
    std::vector<DocClass> docs_;
    std::vector<const SerialClass*> serials_;
    bool sealed_ = false;
};

// The process's catalogue. Any thread.
ClassCatalogue& Classes();

// Shorthands for the process's catalogue. Any thread.
UnitClass FindUnitClass(std::string_view name);
DspFactory FindDspFactory(std::string_view name);
DocFactory FindDocFactory(std::string_view name);

// document/'s own classes (doc_factories.cpp, serial_classes.cpp). Any thread.
std::span<const DocClass> OwnDocClasses();
std::span<const SerialClass* const> OwnSerialClasses();

}  // namespace md
