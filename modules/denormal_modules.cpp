/*
 * Factories for both denormal modules: each returns a fresh default-constructed instance of its
 * own class.
 */
#include "modules/denormal_modules.h"

namespace md {

std::unique_ptr<ug_base> ug_denormal_detect::CreateInstance() const {
    return std::make_unique<ug_denormal_detect>();
}

std::unique_ptr<ug_base> ug_denormal_stop::CreateInstance() const {
    return std::make_unique<ug_denormal_stop>();
}

}  // namespace md
