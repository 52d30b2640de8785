/* The module library of bench_extmodule: one second-generation type, "Bench Gain", whose
 * process is Signal Out = Signal In x Gain, the kernel of the benchmark's built-in unit. */
#include <stdlib.h>

#include "extmodule/module_interface.h"

/* The embedded record is what the host holds; its module_object points back here, and Dispatch
   hands out the addresses of in, gain and out as pins 0, 1 and 2. */
typedef struct Gain {
    ModuleInstance record;
    HostCallback host;
    float* in;
    float gain;
    float* out;
} Gain;

/* Covers only samples offset to offset + count - 1, reading the gain once per call. */
static void MD_CDECL Process(void* object, int32_t offset, int32_t count) {
    const Gain* m = (const Gain*)object;
    const float* in = m->in + offset;
    float* out = m->out + offset;
    const float g = m->gain;
    for (int32_t i = 0; i < count; ++i) out[i] = in[i] * g;
}

static void MD_CDECL Event(void* object, ModuleEvent* event) {
    Gain* m = (Gain*)object;
    /* The output streams with the input. */
    if (event->type == 0 && event->ptr == NULL) {
        /* Forwards the state to pin 2, Signal Out, at the event's time: a value1 of 2 stays 2, any
           other becomes 1. */
        m->host(&m->record, HOST_PUT_PIN_STATE, 2, event->value1 == 2 ? 2 : 1,
                (void*)(uintptr_t)(uint32_t)event->time, 0.0f);
    }
}

static intptr_t MD_CDECL Dispatch(void* record, int32_t opcode, intptr_t index, intptr_t value,
                                  void* ptr, float opt) {
    Gain* m = (Gain*)((ModuleInstance*)record)->module_object;
    (void)value;
    (void)opt;
    /* The record is a member of m, so freeing m frees it too. */
    if (opcode == MOD_CLOSE) {
        free(m);
        return 1;
    }
    /* Only pin queries for indices up to 2 answer 1; every other opcode returns 0. */
    if (opcode != MOD_GET_PIN_PROPERTIES || index > 2) return 0;
    PinProperties* p = (PinProperties*)ptr;
    p->direction = index == 2 ? 1 : 0;
    p->data_type = index == 1 ? 6 : 5;
    p->variable = index == 0 ? (void*)&m->in : index == 1 ? (void*)&m->gain : (void*)&m->out;
    p->name = index == 0 ? "Signal In" : index == 1 ? "Gain" : "Signal Out";
    p->default_value = index == 1 ? "0.5" : "0";
    return 1;
}

MD_MODULE_EXPORT int32_t MD_CDECL getModuleProperties(int32_t index, ModuleProperties* out) {
    if (index != 0) return 0;
    out->name = "Bench Gain";
    out->id = "Bench Gain";
    out->version = 2080;
    return 1;
}

MD_MODULE_EXPORT void* MD_CDECL makeModule(int32_t index, int32_t profile, HostCallback callback,
                                           void* host_handle) {
    /* Any index but 0, any profile but DSP, or a failed malloc yields NULL; the literal below
       leaves in and out null. */
    if (index != 0 || profile != MD_PROFILE_DSP) return NULL;
    Gain* m = (Gain*)malloc(sizeof(Gain));
    if (m == NULL) return NULL;
    *m = (Gain){
        .record = {.magic = MD_MODULE_MAGIC, .layout = 1, .host_handle = host_handle,
                   .module_object = m, .dispatcher = &Dispatch, .process = &Process,
                   .event = &Event},
        .host = callback,
        .gain = 0.5f,
    };
    /* The host gets the record, not the Gain; Dispatch recovers the Gain through module_object. */
    return &m->record;
}
