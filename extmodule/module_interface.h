/* The C interface between the runtime and external module libraries (.mdm, .mdp).
 *
 * Shared with module libraries: compiles as C (C11) and C++ and depends on nothing else of the
 * runtime. Records are little-endian with 4-byte alignment in a 32-bit build, where their
 * sizes and offsets are the interface's. Every field, argument and result that can carry a
 * pointer is pointer-sized, so a 64-bit build keeps the field order with wider fields (and the
 * padding its alignment adds); the assertions below pin both layouts. Every function uses the
 * platform's C calling convention (caller removes arguments).
 */
#ifndef MD_EXTMODULE_MODULE_INTERFACE_H
#define MD_EXTMODULE_MODULE_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define MD_CDECL __cdecl
#else
#define MD_CDECL
#endif

/* Marks a function a module library exports by name. */
#ifdef __cplusplus
#define MD_EXTERN_C extern "C"
#else
#define MD_EXTERN_C
#endif
#if defined(_WIN32)
#define MD_MODULE_EXPORT MD_EXTERN_C __declspec(dllexport)
#else
#define MD_MODULE_EXPORT MD_EXTERN_C __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define MD_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define MD_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

/* Layout checks: one expected value for the 32-bit build, one for the 64-bit build. */
#define MD_LAYOUT(expr, value32, value64) \
    MD_STATIC_ASSERT((sizeof(void*) == 4 ? (expr) == (value32) : (expr) == (value64)), #expr)

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records ---------------------------------------------------------------------------- */

/* What a library tells about one of its module types. The host zeroes it before each call
 * of getModuleProperties; the module fills it. The strings must stay valid while the library
 * is loaded; the host copies them. */
typedef struct ModuleProperties {
    const char* name;       /* shown to the user */
    const char* id;         /* registry key, stored in patches; null: ask the instance */
    const char* about;      /* free text, may hold line breaks */
    int32_t unit_flags;     /* ORed into the flags word of every unit of the type */
    int32_t registry_flags; /* non-zero: replaces the type's flags, keeping bit 0x1000 */
    int32_t version;        /* interface version; 0 = unknown */
} ModuleProperties;

/* A module's first magic word: bytes 7B 50 44 4D (DSP records), 4D 50 44 4D (GUI record). */
#define MD_MODULE_MAGIC 0x4D44507Bu
#define MD_MODULE_GUI_MAGIC 0x4D44504Du

/* Calls between host and module. `record` is the module's instance record (ModuleInstance,
 * ModuleGuiInstance or LegacyModuleInstance). Index, value and result may carry addresses. */
typedef intptr_t(MD_CDECL* HostCallback)(void* record, int32_t opcode, intptr_t index,
                                         intptr_t value, void* ptr, float opt);
typedef intptr_t(MD_CDECL* ModuleDispatcher)(void* record, int32_t opcode, intptr_t index,
                                             intptr_t value, void* ptr, float opt);

struct ModuleEvent;
struct ModuleGuiInstance;
struct LegacyModuleInstance;

/* Fills `sample_count` samples of the module's buffers from `buffer_offset` on. */
typedef void(MD_CDECL* ModuleProcess)(void* module_object, int32_t buffer_offset,
                                      int32_t sample_count);
typedef void(MD_CDECL* LegacyProcess)(struct LegacyModuleInstance* record, int32_t buffer_offset,
                                      int32_t sample_count);
/* One event; the record lives on the host's stack for the call only. */
typedef void(MD_CDECL* ModuleEventHandler)(void* module_object, struct ModuleEvent* event);
typedef intptr_t(MD_CDECL* GuiDispatcher)(struct ModuleGuiInstance* record, int32_t opcode,
                                          intptr_t index, intptr_t value, void* ptr, float opt);

/* The DSP part of a second-generation module, made by makeModule with profile 1 and owned by
 * the module (freed by it on MOD_CLOSE). */
typedef struct ModuleInstance {
    uint32_t magic;      /* MD_MODULE_MAGIC */
    int32_t layout;      /* 1 */
    void* host_handle;   /* as given to makeModule; the host finds its unit by it */
    void* module_object; /* first argument of process and event functions */
    int32_t zero;        /* 0 */
    ModuleDispatcher dispatcher;
    ModuleProcess process; /* current process function; see HOST_PROCESS_FUNCTION_CHANGED */
    ModuleEventHandler event;
    int32_t reserved[4]; /* zero */
} ModuleInstance;

/* The GUI part of a second-generation module, made by makeModule with profile 2 and owned by
 * the module (freed by it on GUI_CLOSE). The host reads nothing else of it. */
typedef struct ModuleGuiInstance {
    uint32_t magic; /* MD_MODULE_GUI_MAGIC */
    int32_t reserved;
    GuiDispatcher dispatcher;
    void* host_handle; /* as given to makeModule */
} ModuleGuiInstance;

/* A first-generation module, made by main and owned by the module. The host reads the magic,
 * the dispatcher and the process function, and writes its handle; nothing else. */
typedef struct LegacyModuleInstance {
    uint32_t magic; /* MD_MODULE_MAGIC */
    ModuleDispatcher dispatcher;
    int32_t reserved1[4];
    void* host_handle; /* written by the host right after main returns */
    int32_t reserved2[4];
    LegacyProcess process;
} LegacyModuleInstance;

/* One pin, as the module describes it on MOD_GET_PIN_PROPERTIES (the host zeroes it first). */
typedef struct PinProperties {
    void* variable;    /* the module's variable bound to the pin; may be null */
    int32_t direction; /* 0 input, 1 output */
    int32_t data_type; /* 0 enum ... 6 float */
    const char* name;
    const char* default_value; /* as text */
    const char* meta;          /* enum list or range text */
    int32_t flags;             /* plug flags; 8 also says the last pin repeats */
    int32_t reserved;
} PinProperties;

/* One event delivered to the module (or scheduled by it with HOST_ADD_EVENT). */
typedef struct ModuleEvent {
    int32_t time;   /* absolute sample clock */
    int32_t type;   /* 0 state change, 2 MIDI, or a type the module scheduled */
    int32_t value1; /* type 0: new stream state; type 2: MIDI message */
    int32_t value2; /* type 2: the MIDI input it came in on, among the module's MIDI inputs */
    void* ptr;      /* type 0: the pin index */
    int32_t zero;
} ModuleEvent;

/* The fields of one call of the VST 2.x host callback (HOST_CALL_VST_HOST). */
typedef struct VstHostCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    void* ptr;
    float opt;
} VstHostCall;

/* GUI_PAINT and the mouse calls: the area's size and the window object showing it. */
typedef struct ModuleGuiArea {
    int32_t width;
    int32_t height;
    void* window;
} ModuleGuiArea;

/* GUI_WINDOW_OPENED and GUI_WINDOW_CLOSING: three ints whose third is the window object. */
typedef struct ModuleGuiWindow {
    int32_t reserved1;
    int32_t reserved2;
    void* window;
} ModuleGuiWindow;

/* GUIHOST_GET_TEXT_STYLE's answer. */
typedef struct ModuleTextStyle {
    int32_t size;
    int32_t colour;
    int32_t background;
    int32_t flags;
    int32_t average_height;
} ModuleTextStyle;

MD_LAYOUT(sizeof(ModuleProperties), 24, 40);
MD_LAYOUT(offsetof(ModuleProperties, id), 4, 8);
MD_LAYOUT(offsetof(ModuleProperties, about), 8, 16);
MD_LAYOUT(offsetof(ModuleProperties, unit_flags), 12, 24);
MD_LAYOUT(offsetof(ModuleProperties, registry_flags), 16, 28);
MD_LAYOUT(offsetof(ModuleProperties, version), 20, 32);

MD_LAYOUT(sizeof(ModuleInstance), 48, 72);
MD_LAYOUT(offsetof(ModuleInstance, layout), 4, 4);
MD_LAYOUT(offsetof(ModuleInstance, host_handle), 8, 8);
MD_LAYOUT(offsetof(ModuleInstance, module_object), 12, 16);
MD_LAYOUT(offsetof(ModuleInstance, zero), 16, 24);
MD_LAYOUT(offsetof(ModuleInstance, dispatcher), 20, 32);
MD_LAYOUT(offsetof(ModuleInstance, process), 24, 40);
MD_LAYOUT(offsetof(ModuleInstance, event), 28, 48);
MD_LAYOUT(offsetof(ModuleInstance, reserved), 32, 56);

MD_LAYOUT(sizeof(ModuleGuiInstance), 16, 24);
MD_LAYOUT(offsetof(ModuleGuiInstance, dispatcher), 8, 8);
MD_LAYOUT(offsetof(ModuleGuiInstance, host_handle), 12, 16);

MD_LAYOUT(sizeof(LegacyModuleInstance), 48, 64);
MD_LAYOUT(offsetof(LegacyModuleInstance, dispatcher), 4, 8);
MD_LAYOUT(offsetof(LegacyModuleInstance, host_handle), 24, 32);
MD_LAYOUT(offsetof(LegacyModuleInstance, process), 44, 56);

MD_LAYOUT(sizeof(PinProperties), 32, 48);
MD_LAYOUT(offsetof(PinProperties, direction), 4, 8);
MD_LAYOUT(offsetof(PinProperties, data_type), 8, 12);
MD_LAYOUT(offsetof(PinProperties, name), 12, 16);
MD_LAYOUT(offsetof(PinProperties, default_value), 16, 24);
MD_LAYOUT(offsetof(PinProperties, meta), 20, 32);
MD_LAYOUT(offsetof(PinProperties, flags), 24, 40);
MD_LAYOUT(offsetof(PinProperties, reserved), 28, 44);

MD_LAYOUT(sizeof(ModuleEvent), 24, 32);
MD_LAYOUT(offsetof(ModuleEvent, type), 4, 4);
MD_LAYOUT(offsetof(ModuleEvent, value1), 8, 8);
MD_LAYOUT(offsetof(ModuleEvent, value2), 12, 12);
MD_LAYOUT(offsetof(ModuleEvent, ptr), 16, 16);
MD_LAYOUT(offsetof(ModuleEvent, zero), 20, 24);

MD_LAYOUT(sizeof(VstHostCall), 20, 32);
MD_LAYOUT(offsetof(VstHostCall, index), 4, 4);
MD_LAYOUT(offsetof(VstHostCall, value), 8, 8);
MD_LAYOUT(offsetof(VstHostCall, ptr), 12, 16);
MD_LAYOUT(offsetof(VstHostCall, opt), 16, 24);

MD_LAYOUT(sizeof(ModuleGuiArea), 12, 16);
MD_LAYOUT(offsetof(ModuleGuiArea, window), 8, 8);
MD_LAYOUT(sizeof(ModuleGuiWindow), 12, 16);
MD_LAYOUT(offsetof(ModuleGuiWindow, window), 8, 8);
MD_LAYOUT(sizeof(ModuleTextStyle), 20, 20);

/* ---- exports ------------------------------------------------------------------------------ */

/* Exports of a module library, looked up by these names. */
#define MD_EXPORT_GET_MODULE_PROPERTIES "getModuleProperties"
#define MD_EXPORT_MAKE_MODULE "makeModule"
#define MD_EXPORT_LEGACY_MAIN "main"

/* "getModuleProperties" (second generation): fills `out` for module type `index` (0, 1, 2 ...);
 * returns 0 when the library has no type of that index. */
typedef int32_t(MD_CDECL* GetModulePropertiesFn)(int32_t index, ModuleProperties* out);

/* "makeModule" (second generation): creates an instance of type `index`; profile 1 gives the
 * DSP part (a ModuleInstance), profile 2 the GUI part (a ModuleGuiInstance). */
#define MD_PROFILE_DSP 1
#define MD_PROFILE_GUI 2
typedef void*(MD_CDECL* MakeModuleFn)(int32_t index, int32_t profile, HostCallback callback,
                                      void* host_handle);

/* "main" (first generation): creates the library's one module instance. */
typedef LegacyModuleInstance*(MD_CDECL* LegacyMainFn)(HostCallback callback);

/* ---- opcodes ------------------------------------------------------------------------------ */

/* Host to the DSP part (ModuleDispatcher). Unused arguments are 0. */
enum {
    MOD_OPEN = 0,               /* value 1; after MOD_SAMPLE_RATE and MOD_BLOCK_SIZE */
    MOD_CLOSE = 1,              /* the module frees the instance; the host never uses it again */
    MOD_SAMPLE_RATE = 2,        /* opt = sample rate in Hz */
    MOD_BLOCK_SIZE = 3,         /* value = samples per buffer */
    MOD_GET_ID = 4,             /* ptr = 100-byte text buffer */
    MOD_GET_NAME = 5,           /* ptr = 100-byte text buffer */
    MOD_GET_PIN_PROPERTIES = 6, /* index = pin, ptr = PinProperties; non-zero while it exists */
    MOD_EVENT = 7,              /* ptr = ModuleEvent; first generation only */
    MOD_RESUME = 8,             /* the unit was woken or resumed */
    MOD_GET_PROPERTIES = 9,     /* ptr = the ModuleProperties being filled */
    MOD_QUERY_SLEEP = 10,       /* 1 allows sleeping, anything else forbids it */
    MOD_GET_VERSION = 11,       /* interface version */
    MOD_GUI_DATA = 12           /* index = byte count, ptr = bytes (valid during the call) */
};

/* The DSP part to the host (HostCallback). Opcodes not listed answer 0. */
enum {
    HOST_PUT_PIN_STATE = 0,    /* index = pin, value = stream state, ptr = time */
    HOST_IS_PIN_CONNECTED = 1, /* index = pin */
    HOST_PUT_PIN_TEXT = 2,     /* index = text pin, value = char* */
    HOST_GET_SAMPLE_CLOCK = 3, /* the unit's position */
    HOST_MIDI_OUT = 4,         /* index = MIDI output pin, value = message, ptr = time */
    HOST_GET_AUDIO_INPUT_COUNT = 5,
    HOST_GET_AUDIO_OUTPUT_COUNT = 6,
    HOST_GET_PIN_BUFFER = 7,        /* index = audio pin; the buffer's address */
    HOST_GET_BLOCK_START_CLOCK = 8, /* clock of buffer offset 0 */
    HOST_GET_TIME_INFO = 9,         /* value = time-info flags; address or 0 */
    HOST_SLEEP = 10,
    HOST_GET_FIRST_CLONE = 12, /* ptr = void** */
    HOST_GET_NEXT_CLONE = 13,  /* ptr = void** */
    HOST_GET_PIN_COUNT = 14,
    HOST_CALL_VST_HOST = 15,        /* ptr = VstHostCall */
    HOST_RESOLVE_PIN_FILENAME = 16, /* index = text pin, value = buffer size, ptr = char buffer */
    HOST_TO_GUI = 17,               /* index = byte count, ptr = bytes */
    HOST_GET_HANDLE = 18,
    HOST_ADD_EVENT = 19,           /* ptr = ModuleEvent */
    HOST_GET_SHARED_TABLE = 20,    /* ptr = name, opt = rate, value = entries, index = float** */
    HOST_PUT_PIN_TEXT_NOTIFY = 21, /* index = text output pin, ptr = char* */
    HOST_PROCESS_FUNCTION_CHANGED = 22,
    HOST_RESOLVE_FILENAME_W = 23 /* index = char* name, value = size in chars, ptr = UTF-16 */
};

/* Host to the GUI part (GuiDispatcher). */
enum {
    GUI_OPEN = 0,          /* index = 0, or the low byte of the initialisation flag */
    GUI_CLOSE = 1,         /* the module frees its GUI part */
    GUI_PAINT = 2,         /* index = drawing context, ptr = ModuleGuiArea */
    GUI_MOUSE_DOWN = 3,    /* index = x, value = y, ptr = ModuleGuiArea */
    GUI_MOUSE_UP = 4,      /* as GUI_MOUSE_DOWN */
    GUI_MOUSE_MOVE = 5,    /* as GUI_MOUSE_DOWN */
    GUI_DATA = 6,          /* index = byte count, ptr = bytes (valid during the call) */
    GUI_PIN_CHANGED = 7,   /* index = pin */
    GUI_WINDOW_OPENED = 8, /* ptr = ModuleGuiWindow */
    GUI_WINDOW_CLOSING = 9 /* ptr = ModuleGuiWindow */
};

/* The GUI part to the host (HostCallback with the ModuleGuiInstance). Opcodes not listed
 * answer 0. */
enum {
    GUIHOST_INVALIDATE = 0,
    GUIHOST_GET_HANDLE = 1,
    GUIHOST_TO_DSP = 2,    /* index = byte count, ptr = bytes */
    GUIHOST_PUT_SIZE = 3,  /* index = width, value = height */
    GUIHOST_PUT_DRAWS = 4, /* index >= 1: draws on the panel */
    GUIHOST_GET_VALUE5 = 5,
    GUIHOST_PUT_PIN_TEXT = 6,        /* index = pin, ptr = char* */
    GUIHOST_GET_PIN_TEXT = 7,        /* index = pin; char* valid until the next call */
    GUIHOST_ADD_PIN = 8,             /* index, value, ptr = name */
    GUIHOST_ADD_PATCH_PARAMETER = 9, /* index = pin */
    GUIHOST_GET_TEXT_STYLE = 10,     /* index = visual object, value = style name, ptr = record */
    GUIHOST_PUT_FLAG = 11,           /* index */
    GUIHOST_GET_WINDOW = 12,         /* index = visual object */
    GUIHOST_PUT_FLAGS = 13,          /* index */
    GUIHOST_GET_PIN_VALUE = 14,      /* index = pin, ptr = destination */
    GUIHOST_PUT_PIN_VALUE = 15,      /* index = pin, value or opt */
    GUIHOST_PUT_PIN_META = 16,       /* index = pin, ptr = char* */
    GUIHOST_GET_PIN_TEXT_W = 17      /* index = pin, value = size in chars, ptr = UTF-16 buffer */
};

/* The tag of data messages between the two parts of a module: the bytes "sdk" and a zero byte
 * read as a little-endian int32. */
#define MD_MODULE_DATA_TAG 0x006B6473

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* MD_EXTMODULE_MODULE_INTERFACE_H */
