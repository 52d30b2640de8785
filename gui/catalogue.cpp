/*
 * Registers the panel layer's classes with the process-wide class catalogue. It hands over a table
 * of document classes, then a table of serialisable class records, then three tables of module
 * descriptions. InstallGuiCatalogue is the only entry point, and it passes each table on in turn.
 */
#include "gui/catalogue.h"

#include "document/archive.h"
#include "document/doc_factories.h"
#include "gui/panel_object_modules.h"
#include "gui/patch_memory_modules.h"
#include "gui/ui_logic_modules.h"

namespace md {

namespace {

// The name is the stringised identifier, so each document class is registered under exactly its
// C++ class name, and renaming a class changes the name it is registered under.
#define MD_GUI_CLASS(Class) DocClassOf<Class>(#Class)

constexpr DocClass kDocClasses[] = {
    MD_GUI_CLASS(ui_bitmap_frame),  MD_GUI_CLASS(ui_bool_splitter), MD_GUI_CLASS(ui_bools_to_enum),
    MD_GUI_CLASS(ui_enum_to_bools), MD_GUI_CLASS(ui_float_to_bool), MD_GUI_CLASS(ui_incrementor),
    MD_GUI_CLASS(ui_incrementor2),  MD_GUI_CLASS(ui_int_to_list),   MD_GUI_CLASS(ui_spring),
    MD_GUI_CLASS(ui_system_command), MD_GUI_CLASS(ui_text_to_float),
    MD_GUI_CLASS(ui_param_float_in2), MD_GUI_CLASS(ui_param_enum_in2),
    MD_GUI_CLASS(ui_param_enum_in_B), MD_GUI_CLASS(ui_param_text_in),
    MD_GUI_CLASS(control_ob_bitmap), MD_GUI_CLASS(control_ob_bitmap_joystick),
    MD_GUI_CLASS(control_ob_bitmap_tinted), MD_GUI_CLASS(control_ob_list),
    MD_GUI_CLASS(control_ob_text), MD_GUI_CLASS(ui_param_float_out),
};

#undef MD_GUI_CLASS

// Holds the same 21 classes as kDocClasses, in the same order; a class added to only one of the
// two tables is registered for only that role.
const SerialClass* const kSerialClasses[] = {
    &ui_bitmap_frame::kClass,  &ui_bool_splitter::kClass, &ui_bools_to_enum::kClass,
    &ui_enum_to_bools::kClass, &ui_float_to_bool::kClass, &ui_incrementor::kClass,
    &ui_incrementor2::kClass,  &ui_int_to_list::kClass,   &ui_spring::kClass,
    &ui_system_command::kClass, &ui_text_to_float::kClass, &ui_param_float_in2::kClass,
    &ui_param_enum_in2::kClass, &ui_param_enum_in_B::kClass, &ui_param_text_in::kClass,
    &control_ob_bitmap::kClass, &control_ob_bitmap_joystick::kClass,
    &control_ob_bitmap_tinted::kClass, &control_ob_list::kClass, &control_ob_text::kClass,
    &ui_param_float_out::kClass,
};

}  // namespace

void InstallGuiCatalogue() {
    Classes().InstallDocClasses(kDocClasses);
    Classes().InstallSerialClasses(kSerialClasses);
    InstallModuleDescriptions(kPanelLogicDescriptions);
    InstallModuleDescriptions(kPanelPatchMemoryDescriptions);
    InstallModuleDescriptions(kPanelObjectDescriptions);
}

}  // namespace md
