// Document classes as catalogue entries: a new object of the class, set up from its type.
#pragma once

#include <memory>
#include <string_view>
#include <type_traits>

#include "document/class_catalogue.h"
#include "document/module.h"

namespace md {

// A new object of class T set up from its type: a module gets its title and plugs.
template <class T>
std::unique_ptr<CDocOb> MakeDocObject(Module_Info* type) {
    auto o = std::make_unique<T>();
    if constexpr (std::is_base_of_v<CUG, T>) {
        o->CreateFromType(type);
    } else {
        o->set_type(type);
    }
    return o;
}

template <class T>
constexpr DocClass DocClassOf(std::string_view name) {
    return DocClass{name, &MakeDocObject<T>};
}

}  // namespace md
