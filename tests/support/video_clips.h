// Video clips that tests write with libavformat's own NUT muxer: rawvideo
// B, G, R, X frames, frame k all one known colour (frame 0's bytes 10, 20, 30,
// 40), with an optional signed 16-bit tone; and the same bytes fed through a
// named pipe, which the reader cannot seek in.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

struct VideoClipShape {
    int32_t width = 64;
    int32_t height = 36;
    int32_t fps = 10;
    int32_t frames = 10;
    bool audio = true;
    int32_t rate = 48000;
    int32_t channels = 2;
};

// Frame k's B, G, R, X bytes.
inline std::array<uint8_t, 4> VideoClip_Colour(int32_t k) {
    return {uint8_t(10 + 20 * k), uint8_t(20 + 7 * k), uint8_t(30 + 3 * k), 40};
}

// Sample i of the tone (the same on every channel).
inline int16_t VideoClip_Tone(int64_t i, int32_t rate) {
    return int16_t(std::lround(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate)));
}

// Writes the clip; false (with nothing usable written) on any failure.
inline bool VideoClip_Write(const std::string& path, const VideoClipShape& shape) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "nut", path.c_str()) < 0) return false;
    AVStream* video = avformat_new_stream(out, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
    video->codecpar->format = AV_PIX_FMT_BGR0;
    video->codecpar->codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_BGR0);
    video->codecpar->width = shape.width;
    video->codecpar->height = shape.height;
    video->time_base = AVRational{1, shape.fps};
    video->avg_frame_rate = AVRational{shape.fps, 1};
    AVStream* audio = nullptr;
    if (shape.audio) {
        audio = avformat_new_stream(out, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->format = AV_SAMPLE_FMT_S16;
        audio->codecpar->sample_rate = shape.rate;
        av_channel_layout_default(&audio->codecpar->ch_layout, shape.channels);
        audio->codecpar->block_align = 2 * shape.channels;
        audio->codecpar->bits_per_coded_sample = 16;
        audio->time_base = AVRational{1, shape.rate};
    }
    bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0;
    AVPacket* packet = av_packet_alloc();
    const int32_t frameBytes = shape.width * shape.height * 4;
    const int32_t samplesPerFrame = shape.rate / shape.fps;
    for (int32_t k = 0; ok && k < shape.frames; ++k) {
        ok = av_new_packet(packet, frameBytes) >= 0;
        if (!ok) break;
        const std::array<uint8_t, 4> colour = VideoClip_Colour(k);
        for (int32_t i = 0; i < frameBytes; ++i) packet->data[i] = colour[size_t(i % 4)];
        packet->stream_index = video->index;
        packet->pts = packet->dts = k;
        packet->duration = 1;
        packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet, AVRational{1, shape.fps}, video->time_base);
        ok = av_interleaved_write_frame(out, packet) >= 0;
        if (!ok || audio == nullptr) continue;
        ok = av_new_packet(packet, samplesPerFrame * shape.channels * 2) >= 0;
        if (!ok) break;
        auto* samples = reinterpret_cast<int16_t*>(packet->data);
        for (int32_t i = 0; i < samplesPerFrame; ++i) {
            const int16_t value = VideoClip_Tone(int64_t(k) * samplesPerFrame + i, shape.rate);
            for (int32_t c = 0; c < shape.channels; ++c) samples[i * shape.channels + c] = value;
        }
        packet->stream_index = audio->index;
        packet->pts = packet->dts = int64_t(k) * samplesPerFrame;
        packet->duration = samplesPerFrame;
        packet->flags |= AV_PKT_FLAG_KEY;
        av_packet_rescale_ts(packet, AVRational{1, shape.rate}, audio->time_base);
        ok = av_interleaved_write_frame(out, packet) >= 0;
    }
    av_packet_free(&packet);
    if (ok) ok = av_write_trailer(out) >= 0;
    avio_closep(&out->pb);
    avformat_free_context(out);
    return ok;
}

inline std::vector<uint8_t> VideoClip_Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A named pipe that hands out the bytes once to the first reader: the clip
// that cannot seek. The writer gives up when the reader goes early; the
// destructor unblocks a writer no reader ever met.
class VideoClipPipe {
public:
    VideoClipPipe(const std::string& path, std::vector<uint8_t> bytes) : path_(path), bytes_(std::move(bytes)) {
        previous_ = std::signal(SIGPIPE, SIG_IGN);
        unlink(path_.c_str());
        ok_ = mkfifo(path_.c_str(), 0600) == 0;
        if (ok_) writer_ = std::thread([this] { Feed(); });
    }
    ~VideoClipPipe() {
        if (writer_.joinable()) {
            // A writer still waiting for a reader is let through.
            const int unblock = open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            writer_.join();
            if (unblock >= 0) close(unblock);
        }
        unlink(path_.c_str());
        std::signal(SIGPIPE, previous_);
    }
    VideoClipPipe(const VideoClipPipe&) = delete;
    VideoClipPipe& operator=(const VideoClipPipe&) = delete;
    bool Ok() const { return ok_; }

private:
    void Feed() {
        const int fd = open(path_.c_str(), O_WRONLY);
        if (fd < 0) return;
        size_t at = 0;
        while (at < bytes_.size()) {
            const ssize_t written = write(fd, bytes_.data() + at, bytes_.size() - at);
            if (written <= 0) break;
            at += size_t(written);
        }
        close(fd);
    }

    std::string path_;
    std::vector<uint8_t> bytes_;
    std::thread writer_;
    bool ok_ = false;
    void (*previous_)(int) = SIG_DFL;
};
