/*
 * Keeps the process's unit, document and serialisable class tables, each a vector searched by name
 * under one mutex. The constructor installs document/'s own document and serialisable classes.
 * Unit and document tables go through Install, which checks a whole table before appending, so a
 * refused table changes nothing. Seal sets a flag after which Install refuses any new name, while
 * entries already present with the same factories still pass. Classes() builds one shared instance
 * on first use.
 */
#include "document/class_catalogue.h"

#include <stdexcept>
#include <string>

#include "document/archive.h"

namespace md {

namespace {

// Linear scan returning the first match; Install keeps names unique, so there is at most one.
const UnitClass* Find(const std::vector<UnitClass>& v, std::string_view name) {
    for (const UnitClass& c : v) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

const DocClass* Find(const std::vector<DocClass>& v, std::string_view name) {
    for (const DocClass& c : v) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// A unit needs a plug lister as well as a factory; a document class needs only name and factory.
bool Complete(const UnitClass& c) {
    return !c.name.empty() && c.make != nullptr && c.list_plugs != nullptr;
}

bool Complete(const DocClass& c) {
    return !c.name.empty() && c.make != nullptr;
}

// Identity is by function pointers; callers have already matched the names.
bool SameClass(const UnitClass& a, const UnitClass& b) {
    return a.make == b.make && a.list_plugs == b.list_plugs;
}

bool SameClass(const DocClass& a, const DocClass& b) {
    return a.make == b.make;
}

// The message reads "what: name"; for a null serialisable class the name part is empty.
[[noreturn]] void Refuse(std::string_view what, std::string_view name) {
    throw std::logic_error(std::string(what) + ": " + std::string(name));
}

// Checks the whole table first, so that a refused table leaves the catalogue as it was.
template <class Entry>
void Install(std::vector<Entry>& installed, std::span<const Entry> table, bool sealed) {
    // New entries collect here and are appended only at the end, so a throw midway leaves
    // installed untouched. Searching added also catches repeats inside one table: {A,f},{A,f} adds
    // A once, {A,f},{A,g} throws.
    std::vector<Entry> added;
    for (const Entry& e : table) {
        if (!Complete(e)) Refuse("class without name or factory", e.name);
        const Entry* present = Find(installed, e.name);
        if (present == nullptr) present = Find(added, e.name);
        if (present != nullptr) {
            if (!SameClass(*present, e)) Refuse("class name taken by another class", e.name);
            continue;
        }
        // Only new names are refused after sealing; a table installed before Seal can be installed
        // again afterwards because every entry hits the continue above.
        if (sealed) {
            Refuse("class installed after module types were built from the catalogue", e.name);
        }
        added.push_back(e);
    }
    installed.insert(installed.end(), added.begin(), added.end());
}

}  // namespace

ClassCatalogue::ClassCatalogue() {
    InstallDocClasses(OwnDocClasses());
    InstallSerialClasses(OwnSerialClasses());
}

void ClassCatalogue::InstallUnitClasses(std::span<const UnitClass> classes) {
    const std::lock_guard lock(mutex_);
    Install(units_, classes, sealed_);
}

void ClassCatalogue::InstallDocClasses(std::span<const DocClass> classes) {
    const std::lock_guard lock(mutex_);
    Install(docs_, classes, sealed_);
}

void ClassCatalogue::InstallSerialClasses(std::span<const SerialClass* const> classes) {
    const std::lock_guard lock(mutex_);
    // Unlike Install there is no seal check, and sameness is pointer identity; a throw still
    // discards added and leaves serials_ as it was.
    std::vector<const SerialClass*> added;
    for (const SerialClass* c : classes) {
        if (c == nullptr || c->name.empty()) Refuse("serialisable class without name", "");
        bool present = false;
        for (const auto* v : {&serials_, &added}) {
            for (const SerialClass* s : *v) {
                if (s->name != c->name) continue;
                if (s != c) Refuse("class name taken by another class", c->name);
                present = true;
            }
        }
        if (!present) added.push_back(c);
    }
    serials_.insert(serials_.end(), added.begin(), added.end());
}

void ClassCatalogue::Seal() {
    const std::lock_guard lock(mutex_);
    // Throws before setting the flag, so a failed Seal leaves the catalogue unsealed.
    if (units_.empty()) {
        throw std::logic_error(
            "no unit classes installed: the entry point must install the module catalogue "
            "before module types are built");
    }
    sealed_ = true;
}

bool ClassCatalogue::sealed() const {
    const std::lock_guard lock(mutex_);
    return sealed_;
}

UnitClass ClassCatalogue::FindUnitClass(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const UnitClass* c = Find(units_, name);
    // An unknown name gives a UnitClass with null make and list_plugs whose name views the
    // caller's string, so it lives only as long as that string.
    return c != nullptr ? *c : UnitClass{name};
}

DocFactory ClassCatalogue::FindDocFactory(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const DocClass* c = Find(docs_, name);
    return c != nullptr ? c->make : nullptr;
}

const SerialClass* ClassCatalogue::FindSerialClass(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    for (const SerialClass* c : serials_) {
        if (c->name == name) return c;
    }
    return nullptr;
}

ClassCatalogue& Classes() {
    // Built on the first call; C++ constructs a function-local static once, even when several
    // threads make that first call together.
    static ClassCatalogue catalogue;
    return catalogue;
}

UnitClass FindUnitClass(std::string_view name) {
    return Classes().FindUnitClass(name);
}

DspFactory FindDspFactory(std::string_view name) {
    // Null for an unknown name, through the empty UnitClass.
    return Classes().FindUnitClass(name).make;
}

DocFactory FindDocFactory(std::string_view name) {
    return Classes().FindDocFactory(name);
}

}  // namespace md
