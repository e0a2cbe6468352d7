// The device layer's numeric codes: errors, listener parameters and buffer
// formats, with the values of OpenAL 1.1 and its extensions.
#pragma once

#include <cstdint>

using ALenum = int32_t;

constexpr ALenum AL_NO_ERROR = 0;
constexpr ALenum AL_INVALID_NAME = 0xA001;
constexpr ALenum AL_INVALID_ENUM = 0xA002;
constexpr ALenum AL_INVALID_VALUE = 0xA003;
constexpr ALenum AL_INVALID_OPERATION = 0xA004;
constexpr ALenum AL_OUT_OF_MEMORY = 0xA005;

constexpr ALenum AL_POSITION = 0x1004;
constexpr ALenum AL_VELOCITY = 0x1006;
constexpr ALenum AL_GAIN = 0x100A;
constexpr ALenum AL_ORIENTATION = 0x100F;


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
