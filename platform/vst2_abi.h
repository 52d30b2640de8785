// The VST 2.x plug-in binary interface: the records, opcodes and flags a host and a plug-in
// exchange, written out from the interface itself so the plug-in shell and the host tools
// share one definition.
//
// Self-contained on purpose: tools that host third-party plug-ins include this header and
// nothing else of the engine. Pointer-sized fields are intptr_t, 32-bit fields int32_t, so
// one definition is byte-exact with the 32-bit interface in a 32-bit build and with the 64-bit
// interface in a 64-bit build; the static_asserts at the end pin both layouts.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define MD_VST_CALL __cdecl
#else
#define MD_VST_CALL
#endif

namespace md::vst {

struct AEffect;

// The host's callback, passed to the plug-in's entry point and called by the plug-in.
using audioMasterCallback = intptr_t(MD_VST_CALL*)(AEffect* effect, int32_t opcode, int32_t index,
                                                   intptr_t value, void* ptr, float opt);
using AEffectDispatcherProc = intptr_t(MD_VST_CALL*)(AEffect* effect, int32_t opcode, int32_t index,
                                                     intptr_t value, void* ptr, float opt);
using AEffectProcessProc = void(MD_VST_CALL*)(AEffect* effect, float** inputs, float** outputs,
                                              int32_t sampleFrames);
using AEffectProcessDoubleProc = void(MD_VST_CALL*)(AEffect* effect, double** inputs,
                                                    double** outputs, int32_t sampleFrames);
using AEffectSetParameterProc = void(MD_VST_CALL*)(AEffect* effect, int32_t index, float parameter);
using AEffectGetParameterProc = float(MD_VST_CALL*)(AEffect* effect, int32_t index);

// The plug-in's entry point ("VSTPluginMain", or "main" in older plug-ins).
using PluginEntryProc = AEffect*(MD_VST_CALL*)(audioMasterCallback host);

// 'VstP', the first field of every AEffect.
inline constexpr int32_t kEffectMagic = ('V' << 24) | ('s' << 16) | ('t' << 8) | 'P';
// The interface version a 2.4 host answers to audioMasterVersion and a 2.4 plug-in to
// effGetVstVersion.
inline constexpr int32_t kVstVersion = 2400;

// The effect record. The plug-in owns it; the host reads it and calls through it.
struct AEffect {
    int32_t magic;  // kEffectMagic
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;  // accumulating; deprecated since 2.4 but still called by old hosts
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;  // VstAEffectFlags
    intptr_t resvd1;
    intptr_t resvd2;
    int32_t initialDelay;  // latency in samples
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;  // the plug-in's own pointer (its effect object)
    void* user;    // free for the host
    int32_t uniqueID;
    int32_t version;  // the plug-in's own version
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

enum VstAEffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,  // deprecated
    effFlagsHasVu = 1 << 2,    // deprecated
    effFlagsCanMono = 1 << 3,  // deprecated
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,    // deprecated
    effFlagsExtHasBuffer = 1 << 11,  // deprecated
    effFlagsCanDoubleReplacing = 1 << 12,
};

// Host -> plug-in: the dispatcher's opcodes.
enum AEffectOpcodes : int32_t {
    effOpen = 0,
    effClose = 1,  // the plug-in deletes itself; the AEffect is gone afterwards
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,           // deprecated
    effSetSampleRate = 10,  // opt = rate
    effSetBlockSize = 11,   // value = largest sampleFrames to come
    effMainsChanged = 12,   // value 1 = resume, 0 = suspend
    effEditGetRect = 13,    // ptr = ERect**
    effEditOpen = 14,       // ptr = parent window
    effEditClose = 15,
    effEditDraw = 16,   // deprecated
    effEditMouse = 17,  // deprecated
    effEditKey = 18,    // deprecated
    effEditIdle = 19,
    effEditTop = 20,        // deprecated
    effEditSleep = 21,      // deprecated
    effIdentify = 22,       // deprecated
    effGetChunk = 23,       // ptr = void** receiving the data, index 1 = one program; returns size
    effSetChunk = 24,       // ptr = data, value = size, index 1 = one program
    effProcessEvents = 25,  // ptr = VstEvents*, valid until the next process call returns
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetNumProgramCategories = 28,  // deprecated
    effGetProgramNameIndexed = 29,    // index = program, ptr = char[kVstMaxProgNameLen]
    effCopyProgram = 30,              // deprecated
    effConnectInput = 31,             // deprecated
    effConnectOutput = 32,            // deprecated
    effGetInputProperties = 33,       // ptr = VstPinProperties*
    effGetOutputProperties = 34,      // ptr = VstPinProperties*
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,    // deprecated
    effGetDestinationBuffer = 37,  // deprecated
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,  // deprecated
    effSetBypass = 44,
    effGetEffectName = 45,     // ptr = char[kVstMaxEffectNameLen]
    effGetErrorText = 46,      // deprecated
    effGetVendorString = 47,   // ptr = char[kVstMaxVendorStrLen]
    effGetProductString = 48,  // ptr = char[kVstMaxProductStrLen]
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,  // ptr = query text; returns 1 yes, -1 no, 0 don't know
    effGetTailSize = 52,
    effIdle = 53,                    // deprecated
    effGetIcon = 54,                 // deprecated
    effSetViewPosition = 55,         // deprecated
    effGetParameterProperties = 56,  // ptr = VstParameterProperties*
    effKeysRequired = 57,            // deprecated
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,  // value = VstProcessPrecision
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// Plug-in -> host: the callback's opcodes.
enum AudioMasterOpcodes : int32_t {
    audioMasterAutomate = 0,  // index = parameter, opt = value
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,  // deprecated
    // 5 is unused.
    audioMasterWantMidi = 6,       // deprecated but still sent by most plug-ins that take MIDI
    audioMasterGetTime = 7,        // value = VstTimeInfoFlags wanted; returns VstTimeInfo* or 0
    audioMasterProcessEvents = 8,  // ptr = VstEvents*
    audioMasterSetTime = 9,        // deprecated
    audioMasterTempoAt = 10,       // deprecated
    audioMasterGetNumAutomatableParameters = 11,  // deprecated
    audioMasterGetParameterQuantization = 12,     // deprecated
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,  // deprecated
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,          // deprecated
    audioMasterGetNextPlug = 21,              // deprecated
    audioMasterWillReplaceOrAccumulate = 22,  // deprecated
    audioMasterGetCurrentProcessLevel = 23,   // returns VstProcessLevels
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,          // deprecated
    audioMasterGetOutputSpeakerArrangement = 31,  // deprecated
    audioMasterGetVendorString = 32,              // ptr = char[kVstMaxVendorStrLen]
    audioMasterGetProductString = 33,             // ptr = char[kVstMaxProductStrLen]
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,  // deprecated
    audioMasterCanDo = 37,    // ptr = query text; returns 1 yes, 0 no
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,   // deprecated
    audioMasterCloseWindow = 40,  // deprecated
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,                    // deprecated
    audioMasterGetChunkFile = 48,                // deprecated
    audioMasterGetInputSpeakerArrangement = 49,  // deprecated
};

enum VstStringConstants : int32_t {
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    kVstMaxNameLen = 64,
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
    kVstMaxCategLabelLen = 24,
    kVstMaxFileNameLen = 100,
};

// Events. A VstEvents block lists pointers to records whose size is in byteSize; a host or
// plug-in reads `type` first and skips records it does not know.
enum VstEventTypes : int32_t {
    kVstMidiType = 1,
    kVstAudioType = 2,      // deprecated
    kVstVideoType = 3,      // deprecated
    kVstParameterType = 4,  // deprecated
    kVstTriggerType = 5,    // deprecated
    kVstSysExType = 6,
};

struct VstEvent {
    int32_t type;
    int32_t byteSize;     // of the record less the first two fields
    int32_t deltaFrames;  // sample offset into the next (or current) process call
    int32_t flags;
    char data[16];
};

enum VstMidiEventFlags : int32_t {
    kVstMidiEventIsRealtime = 1 << 0,
};

struct VstMidiEvent {
    int32_t type;      // kVstMidiType
    int32_t byteSize;  // sizeof(VstMidiEvent) - 8
    int32_t deltaFrames;
    int32_t flags;       // VstMidiEventFlags
    int32_t noteLength;  // in samples, 0 when unknown
    int32_t noteOffset;
    char midiData[4];  // 1 to 3 bytes of message, the rest zero
    char detune;       // -64..63 cents
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent {
    int32_t type;      // kVstSysExType
    int32_t byteSize;  // sizeof(VstMidiSysexEvent) - 8
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    intptr_t resvd1;
    char* sysexDump;
    intptr_t resvd2;
};

// A list of events. The record is declared with room for two pointers, but a sender allocates
// as many as numEvents needs and the receiver reads that many.
struct VstEvents {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[2];
};

// Size of a VstEvents block that holds `count` event pointers.
constexpr std::size_t VstEventsSize(std::size_t count) {
    const std::size_t minimum = sizeof(VstEvents);
    const std::size_t needed = offsetof(VstEvents, events) + count * sizeof(VstEvent*);
    return needed > minimum ? needed : minimum;
}

// The event pointers of a block, all numEvents of them. Reached through the record's address
// rather than through events[], whose declared bound of two the block may exceed.
inline VstEvent** EventPointers(VstEvents* block) {
    return reinterpret_cast<VstEvent**>(reinterpret_cast<char*>(block) +
                                        offsetof(VstEvents, events));
}
inline VstEvent* const* EventPointers(const VstEvents* block) {
    return reinterpret_cast<VstEvent* const*>(reinterpret_cast<const char*>(block) +
                                              offsetof(VstEvents, events));
}

// Host time and transport, answered to audioMasterGetTime. Fields a flag marks valid may be
// read; samplePos and sampleRate are always valid.
struct VstTimeInfo {
    double samplePos;  // of the first sample of the current process call
    double sampleRate;
    double nanoSeconds;    // system time, kVstNanosValid
    double ppqPos;         // musical position in quarter notes, kVstPpqPosValid
    double tempo;          // beats per minute, kVstTempoValid
    double barStartPos;    // ppqPos of the last bar start, kVstBarsValid
    double cycleStartPos;  // kVstCyclePosValid
    double cycleEndPos;
    int32_t timeSigNumerator;  // kVstTimeSigValid
    int32_t timeSigDenominator;
    int32_t smpteOffset;         // kVstSmpteValid
    int32_t smpteFrameRate;      // VstSmpteFrameRate
    int32_t samplesToNextClock;  // to the next 24 ppq MIDI clock, kVstClockValid
    int32_t flags;               // VstTimeInfoFlags
};

enum VstTimeInfoFlags : int32_t {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

enum VstSmpteFrameRate : int32_t {
    kVstSmpte24fps = 0,
    kVstSmpte25fps = 1,
    kVstSmpte2997fps = 2,
    kVstSmpte30fps = 3,
    kVstSmpte2997dfps = 4,
    kVstSmpte30dfps = 5,
    kVstSmpteFilm16mm = 6,
    kVstSmpteFilm35mm = 7,
    kVstSmpte239fps = 10,
    kVstSmpte249fps = 11,
    kVstSmpte599fps = 12,
    kVstSmpte60fps = 13,
};

// Answered to effGetInputProperties / effGetOutputProperties.
struct VstPinProperties {
    char label[kVstMaxLabelLen];
    int32_t flags;            // VstPinPropertiesFlags
    int32_t arrangementType;  // speaker arrangement type
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstPinPropertiesFlags : int32_t {
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,    // the first of a stereo pair
    kVstPinUseSpeaker = 1 << 2,  // arrangementType is valid
};

// Answered to effGetParameterProperties.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    int32_t flags;  // VstParameterFlags
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

enum VstParameterFlags : int32_t {
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

// The editor's size, answered to effEditGetRect.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A key given to effEditKeyDown/effEditKeyUp (index: the character, value: the virtual key,
// opt: the modifiers).
struct VstKeyCode {
    int32_t character;
    uint8_t virt;
    uint8_t modifier;
};

// Answered to effGetPlugCategory.
enum VstPlugCategory : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
    kPlugCategMaxCount = 12,
};

// Answered to audioMasterGetCurrentProcessLevel.
enum VstProcessLevels : int32_t {
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,      // a thread that is not the audio thread
    kVstProcessLevelRealtime = 2,  // the audio thread
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,  // rendering faster or slower than real time
};

// Answered to audioMasterGetAutomationState.
enum VstAutomationStates : int32_t {
    kVstAutomationUnsupported = 0,
    kVstAutomationOff = 1,
    kVstAutomationRead = 2,
    kVstAutomationWrite = 3,
    kVstAutomationReadWrite = 4,
};

// value of effSetProcessPrecision.
enum VstProcessPrecision : int32_t {
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

// Record layouts. `P` is the pointer size: 4 in a 32-bit build, 8 in a 64-bit one; pointers
// and intptr_t fields are aligned to it, which is where the two layouts differ.
namespace abi_check {
inline constexpr std::size_t P = sizeof(void*);
static_assert(P == 4 || P == 8, "the interface exists for 32- and 64-bit pointers only");
static_assert(sizeof(intptr_t) == P);
static_assert(sizeof(float) == 4 && sizeof(double) == 8);

static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == P);
static_assert(offsetof(AEffect, process) == 2 * P);
static_assert(offsetof(AEffect, setParameter) == 3 * P);
static_assert(offsetof(AEffect, getParameter) == 4 * P);
static_assert(offsetof(AEffect, numPrograms) == 5 * P);
static_assert(offsetof(AEffect, flags) == 5 * P + 16);
static_assert(offsetof(AEffect, resvd1) == (P == 8 ? 64 : 40));
static_assert(offsetof(AEffect, resvd2) == (P == 8 ? 72 : 44));
static_assert(offsetof(AEffect, initialDelay) == (P == 8 ? 80 : 48));
static_assert(offsetof(AEffect, ioRatio) == (P == 8 ? 92 : 60));
static_assert(offsetof(AEffect, object) == (P == 8 ? 96 : 64));
static_assert(offsetof(AEffect, user) == (P == 8 ? 104 : 68));
static_assert(offsetof(AEffect, uniqueID) == (P == 8 ? 112 : 72));
static_assert(offsetof(AEffect, version) == (P == 8 ? 116 : 76));
static_assert(offsetof(AEffect, processReplacing) == (P == 8 ? 120 : 80));
static_assert(offsetof(AEffect, processDoubleReplacing) == (P == 8 ? 128 : 84));
static_assert(offsetof(AEffect, future) == (P == 8 ? 136 : 88));
static_assert(sizeof(AEffect) == (P == 8 ? 192 : 144));

static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiSysexEvent, dumpBytes) == 16);
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == (P == 8 ? 32 : 24));
static_assert(sizeof(VstMidiSysexEvent) == (P == 8 ? 48 : 32));
static_assert(offsetof(VstEvents, reserved) == P);
static_assert(offsetof(VstEvents, events) == 2 * P);
static_assert(sizeof(VstEvents) == 4 * P);
static_assert(VstEventsSize(0) == sizeof(VstEvents) && VstEventsSize(5) == 7 * P);

static_assert(offsetof(VstTimeInfo, tempo) == 32);
static_assert(offsetof(VstTimeInfo, barStartPos) == 40);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(VstTimeInfo, samplesToNextClock) == 80);
static_assert(offsetof(VstTimeInfo, flags) == 84);
static_assert(sizeof(VstTimeInfo) == 88);

static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(sizeof(VstPinProperties) == 128);

static_assert(offsetof(VstParameterProperties, label) == 12);
static_assert(offsetof(VstParameterProperties, flags) == 76);
static_assert(offsetof(VstParameterProperties, shortLabel) == 96);
static_assert(offsetof(VstParameterProperties, displayIndex) == 104);
static_assert(offsetof(VstParameterProperties, categoryLabel) == 112);
static_assert(sizeof(VstParameterProperties) == 152);

static_assert(sizeof(ERect) == 8);
static_assert(kEffectMagic == 0x56737450);
}  // namespace abi_check

}  // namespace md::vst
