// The device layer's numeric codes: errors, listener and source parameters,
// source states and types, distance models and buffer formats, with the
// values of OpenAL 1.1 and its extensions, and the layer's own codes (names
// ending in _ZQ).
#pragma once

#include <cstdint>

using ALenum = int32_t;

constexpr ALenum AL_NO_ERROR = 0;
constexpr ALenum AL_INVALID_NAME = 0xA001;
constexpr ALenum AL_INVALID_ENUM = 0xA002;
constexpr ALenum AL_INVALID_VALUE = 0xA003;
constexpr ALenum AL_INVALID_OPERATION = 0xA004;
constexpr ALenum AL_OUT_OF_MEMORY = 0xA005;

constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
constexpr ALenum AL_CONE_INNER_ANGLE = 0x1001;
constexpr ALenum AL_CONE_OUTER_ANGLE = 0x1002;
constexpr ALenum AL_PITCH = 0x1003;
constexpr ALenum AL_POSITION = 0x1004;
constexpr ALenum AL_DIRECTION = 0x1005;
constexpr ALenum AL_VELOCITY = 0x1006;
constexpr ALenum AL_LOOPING = 0x1007;
constexpr ALenum AL_BUFFER = 0x1009;
constexpr ALenum AL_GAIN = 0x100A;
constexpr ALenum AL_MIN_GAIN = 0x100D;
constexpr ALenum AL_MAX_GAIN = 0x100E;
constexpr ALenum AL_ORIENTATION = 0x100F;
constexpr ALenum AL_SOURCE_STATE = 0x1010;
constexpr ALenum AL_BUFFERS_QUEUED = 0x1015;
constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
constexpr ALenum AL_ROLLOFF_FACTOR = 0x1021;
constexpr ALenum AL_CONE_OUTER_GAIN = 0x1022;
constexpr ALenum AL_MAX_DISTANCE = 0x1023;
constexpr ALenum AL_SEC_OFFSET = 0x1024;
constexpr ALenum AL_SAMPLE_OFFSET = 0x1025;
constexpr ALenum AL_BYTE_OFFSET = 0x1026;
constexpr ALenum AL_SOURCE_TYPE = 0x1027;
constexpr ALenum AL_DOPPLER_FACTOR = 0xC000;
constexpr ALenum AL_DISTANCE_MODEL = 0xD000;

// The layer's own source parameters.
constexpr ALenum AL_LOOP_START_ZQ = 0x1018;      // double seconds, set only
constexpr ALenum AL_LOOP_END_ZQ = 0x1019;        // double seconds, set only
constexpr ALenum AL_SAVED_STATE_ZQ = 0x101C;     // get only
constexpr ALenum AL_BUS_ZQ = 0x102A;             // pointer, set only
constexpr ALenum AL_BUFFER_QUEUE_ZQ = 0x102B;    // pointer, set only
constexpr ALenum AL_SYNC_LEADER_ZQ = 0x102C;     // source id
constexpr ALenum AL_BUFFER_NOTIFY_ZQ = 0x102D;   // 0 or 1
constexpr ALenum AL_DIRECT_ZQ = 0xE000;          // set only

// Source states.
constexpr ALenum AL_INITIAL = 0x1011;
constexpr ALenum AL_PLAYING = 0x1012;
constexpr ALenum AL_PAUSED = 0x1013;
constexpr ALenum AL_STOPPED = 0x1014;
constexpr ALenum AL_WAITING_ZQ = 0x101A;   // asked to sound, no data yet
constexpr ALenum AL_STOPPING_ZQ = 0x101B;  // fading out to a stop

// Source types.
constexpr ALenum AL_STATIC = 0x1028;
constexpr ALenum AL_STREAMING = 0x1029;
constexpr ALenum AL_UNDETERMINED = 0x1030;

// Distance models: none, the six of OpenAL 1.1, and the layer's own 0xD007
// and 0xD008.
constexpr ALenum AL_NONE = 0;
constexpr ALenum AL_INVERSE_DISTANCE = 0xD001;
constexpr ALenum AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr ALenum AL_LINEAR_DISTANCE = 0xD003;
constexpr ALenum AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr ALenum AL_EXPONENT_DISTANCE = 0xD005;
constexpr ALenum AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr ALenum AL_INVERSE_DISTANCE_FADED_ZQ = 0xD007;   // clamped inverse, faded to 0 at the maximum
constexpr ALenum AL_EXPONENT_DISTANCE_FADED_ZQ = 0xD008;  // clamped exponent, faded to 0 at the maximum


constexpr ALenum AL_FORMAT_MONO8 = 0x1100;
constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
constexpr ALenum AL_FORMAT_STEREO8 = 0x1102;
constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
constexpr ALenum AL_FORMAT_QUAD8 = 0x1204;
constexpr ALenum AL_FORMAT_QUAD16 = 0x1205;
constexpr ALenum AL_FORMAT_QUAD32 = 0x1206;
constexpr ALenum AL_FORMAT_51CHN8 = 0x120A;
constexpr ALenum AL_FORMAT_51CHN16 = 0x120B;
constexpr ALenum AL_FORMAT_51CHN32 = 0x120C;
constexpr ALenum AL_FORMAT_61CHN8 = 0x120D;
constexpr ALenum AL_FORMAT_61CHN16 = 0x120E;
constexpr ALenum AL_FORMAT_61CHN32 = 0x120F;
constexpr ALenum AL_FORMAT_71CHN8 = 0x1210;
constexpr ALenum AL_FORMAT_71CHN16 = 0x1211;
constexpr ALenum AL_FORMAT_71CHN32 = 0x1212;
constexpr ALenum AL_FORMAT_QUAD8_LOKI = 0x10004;
constexpr ALenum AL_FORMAT_QUAD16_LOKI = 0x10005;
constexpr ALenum AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr ALenum AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr ALenum AL_FORMAT_MONO_DOUBLE_EXT = 0x10012;
constexpr ALenum AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013;
