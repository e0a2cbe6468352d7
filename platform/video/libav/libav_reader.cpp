// The media reader over libav: the demuxer with a protocol whitelist, the
// first video and audio streams' decoders, libswscale to B, G, R, X rows and
// libswresample to 16-bit PCM, samples handed out in decode order.
#include "platform/video/libav/libav_reader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "runner/core/log.h"

namespace {

// libav's pseudo-protocols (concat, subfile, pipe, data, ...) stay closed.
constexpr const char* kProtocols = "file,http,https,tcp,tls";
// One unit is a ten-millionth of a second, so one second is 10,000,000 units; av_rescale_q
// converts stream time bases to and from it.
constexpr AVRational kHundredNs{1, 10000000};
constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 48000;
// Samples one decoded audio frame may hold before it counts as broken.
constexpr int32_t kMaxAudioFrameSamples = 1 << 20;
// Buffers beyond this number are freed, so a seek that drops a long pending queue does not keep
// all of its memory.
constexpr size_t kSpareBuffers = 4;

// libav's level numbers rise as severity falls, so everything milder than an error is dropped
// here. The text is cut at 511 characters, and its trailing newlines go before it is logged.
void LogFromLibav(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    size_t length = std::strlen(line);
    while (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (length > 0) Log_Write(LogLevel::Debug, "video", "%s", line);
}

// Samples are pulled through this reader: ReadSample decodes one packet at a time until pending_
// holds something, and the Add methods append converted samples there. Open must succeed before
// any other method, since they use format_ unchecked; a stream's packets are decoded only once its
// Select method has succeeded.
class LibavReader final : public VideoSourceReader {
public:
    // Each of these calls accepts a null handle, so a reader whose Open or Select methods stopped
    // halfway is released the same way.
    ~LibavReader() override {
        sws_freeContext(scaler_);
        swr_free(&resampler_);
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avformat_close_input(&format_);
    }

    // avformat_open_input and avformat_find_stream_info.
    int32_t Open(const char* path, const char* protocols, VideoStep* failed) {
        std::string url = path;
        // A local name goes to the file protocol as it is, so a colon in it
        // never names a protocol.
        if (url.find("://") == std::string::npos) url = "file:" + url;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", protocols, 0);
        // The call leaves the options it did not use in the dictionary, so it has to be freed
        // whether or not the open succeeds. On failure libav frees the context and sets format_ to
        // null.
        int result = avformat_open_input(&format_, url.c_str(), nullptr, &options);
        av_dict_free(&options);
        if (result < 0) {
            *failed = VideoStep::CreateSource;
            return result;
        }
        result = avformat_find_stream_info(format_, nullptr);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        // An allocation failure is reported only when the stream probe itself succeeded, so the
        // probe's own code is kept.
        if (result >= 0 && (packet_ == nullptr || frame_ == nullptr)) result = AVERROR(ENOMEM);
        if (result < 0) {
            *failed = VideoStep::CreateReader;
            return result;
        }
        return 0;
    }

    // The failed step is set before each stage is tried, so an early return already carries the
    // right one. The index and size are stored only after the last check; until then videoIndex_
    // stays -1, which no packet matches and which makes Stride return 0.
    int32_t SelectVideoOutput(int32_t* width, int32_t* height, VideoStep* failed) override {
        *failed = VideoStep::VideoType;
        const int index = FirstStream(AVMEDIA_TYPE_VIDEO);
        if (index < 0) return AVERROR_STREAM_NOT_FOUND;
        int32_t result = OpenDecoder(index, &video_);
        if (result < 0) return result;
        const AVCodecParameters* parameters = format_->streams[index]->codecpar;
        *failed = VideoStep::FrameSize;
        if (!SizeFits(parameters->width, parameters->height)) return AVERROR_INVALIDDATA;
        *failed = VideoStep::VideoOutput;
        // A negative format means the container does not tell the pixel format. That is let
        // through, because AddVideoFrame builds the scaler from the decoded frame's own format.
        if (parameters->format >= 0 && !sws_isSupportedInput(AVPixelFormat(parameters->format))) return AVERROR(EINVAL);
        videoIndex_ = index;
        width_ = parameters->width;
        height_ = parameters->height;
        *width = width_;
        *height = height_;
        *failed = VideoStep::None;
        return 0;
    }

    // A file without sound is a success: it returns 0 with hasAudio false and leaves the failed
    // step as the caller had it.
    int32_t SelectAudioOutput(bool* hasAudio, VideoWaveFormat* format, VideoStep* failed) override {
        *hasAudio = false;
        const int index = FirstStream(AVMEDIA_TYPE_AUDIO);
        if (index < 0) return 0;
        *failed = VideoStep::AudioOutput;
        int32_t result = OpenDecoder(index, &audio_);
        if (result < 0) return result;
        if (audio_->sample_rate <= 0 || audio_->ch_layout.nb_channels <= 0 || audio_->sample_fmt == AV_SAMPLE_FMT_NONE)
            return AVERROR_INVALIDDATA;
        outChannels_ = audio_->ch_layout.nb_channels == 1 ? 1 : 2;
        // Only rates outside the range are changed: 96000 becomes 48000, while 44100 stays as it
        // is.
        outRate_ = std::clamp(audio_->sample_rate, kMinRate, kMaxRate);
        AVChannelLayout in{};
        // Some streams give only a channel count. The resampler needs a real layout, so the
        // default one for that count is used, such as stereo for two.
        if (audio_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, audio_->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &audio_->ch_layout);
        AVChannelLayout out{};
        av_channel_layout_default(&out, outChannels_);
        result = swr_alloc_set_opts2(&resampler_, &out, AV_SAMPLE_FMT_S16, outRate_, &in, audio_->sample_fmt,
                                     audio_->sample_rate, 0, nullptr);
        // The resampler keeps its own copies of both layouts, so they are released here before the
        // result is checked.
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (result >= 0) result = swr_init(resampler_);
        if (result < 0) return result;
        audioIndex_ = index;
        format->formatTag = 1;
        format->channels = uint16_t(outChannels_);
        format->samplesPerSecond = uint32_t(outRate_);
        // Two bytes for each channel's sample: stereo at 44100 gives a block of 4 bytes and 176400
        // bytes per second.
        format->blockAlign = uint16_t(outChannels_ * 2);
        format->averageBytesPerSecond = uint32_t(outRate_) * format->blockAlign;
        format->bitsPerSample = 16;
        format->extraSize = 0;
        *hasAudio = true;
        *failed = VideoStep::None;
        return 0;
    }

    int64_t Duration() const override {
        // An unknown duration is a special marker value that must not be rescaled. Known ones are
        // in microseconds, so 2,500,000 becomes 25,000,000.
        if (format_->duration == AV_NOPTS_VALUE || format_->duration <= 0) return 0;
        return av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, kHundredNs);
    }

    uint32_t Capabilities() const override {
        const bool seekable = format_->pb != nullptr && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
        return seekable ? VIDEO_CAPABILITY_CAN_SEEK : 0;
    }

    int32_t VideoStreamIndex() const override { return videoIndex_; }
    int32_t AudioStreamIndex() const override { return audioIndex_; }
    // Four bytes per pixel with no padding. width_ follows the newest decoded frame, which may
    // still be pending, so the stride stored in a sample is the one that fits its data.
    int32_t Stride() const override { return videoIndex_ >= 0 ? width_ * 4 : 0; }

    int32_t ReadSample(VideoSample* sample) override {
        sample->stream = -1;
        sample->flags = 0;
        // A packet may give no sample at all, for instance when it belongs to another stream or
        // the decoder needs more input, hence the loop. drained_ is looked at only once the queue
        // is empty, so the last samples go out before the end of stream is reported, and later
        // reads report it again.
        while (pending_.empty()) {
            if (drained_) {
                sample->flags = VIDEO_SAMPLE_END_OF_STREAM;
                return 0;
            }
            const int32_t result = DecodeNextPacket();
            if (result < 0) return result;
        }
        VideoSample& next = pending_.front();
        // The swap hands over the decoded data without a copy and leaves the caller's old buffer
        // in the queue entry, from where it goes to the spares. The entry is popped last because
        // next refers to it.
        std::swap(*sample, next);
        Recycle(std::move(next.data));
        pending_.pop_front();
        return 0;
    }

    int32_t SetCurrentPosition(int64_t time) override {
        if (videoIndex_ < 0) return AVERROR(EINVAL);
        const AVStream* stream = format_->streams[videoIndex_];
        // This is the reverse of FrameTime. With a time base of 1/90000 and a start time of 9000,
        // 20,000,000 (two seconds) becomes 180,000 and then 189,000. Negative times count as 0.
        int64_t target = av_rescale_q(std::max<int64_t>(time, 0), kHundredNs, stream->time_base);
        if (stream->start_time != AV_NOPTS_VALUE) target += stream->start_time;
        const int result = av_seek_frame(format_, videoIndex_, target, AVSEEK_FLAG_BACKWARD);
        // A failed seek returns before anything is flushed, so the pending samples and decoder
        // states are kept.
        if (result < 0) return result;
        // Flushing discards frames from the old position and also lets a drained decoder take
        // packets again. Initialising the resampler once more drops the sound it still buffers.
        if (video_) avcodec_flush_buffers(video_);
        if (audio_) avcodec_flush_buffers(audio_);
        if (resampler_) swr_init(resampler_);
        for (VideoSample& dropped : pending_) Recycle(std::move(dropped.data));
        pending_.clear();
        // Both flags must be cleared, or a seek made after the end of the stream would still read
        // as ended.
        inputEnded_ = false;
        drained_ = false;
        return 0;
    }

private:
    int FirstStream(AVMediaType type) const {
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (format_->streams[i]->codecpar->codec_type == type) return int(i);
        }
        return -1;
    }

    // On failure the context is freed and the pointer set back to null, so a non-null video_ or
    // audio_ means an opened decoder.
    int32_t OpenDecoder(int index, AVCodecContext** context) {
        const AVCodecParameters* parameters = format_->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (codec == nullptr) return AVERROR_DECODER_NOT_FOUND;
        *context = avcodec_alloc_context3(codec);
        if (*context == nullptr) return AVERROR(ENOMEM);
        int result = avcodec_parameters_to_context(*context, parameters);
        // Decoding stays on the calling thread.
        (*context)->thread_count = 1;
        if (result >= 0) result = avcodec_open2(*context, codec, nullptr);
        if (result < 0) avcodec_free_context(context);
        return result;
    }

    // The limit includes 8192 itself and keeps the largest frame buffer at 8192 * 4 * 8192 =
    // 268,435,456 bytes.
    static bool SizeFits(int width, int height) {
        return width > 0 && height > 0 && width <= VIDEO_MAX_FRAME_SIDE && height <= VIDEO_MAX_FRAME_SIDE;
    }

    // One packet read and decoded into pending samples; at the end of the
    // input both decoders are drained.
    int32_t DecodeNextPacket() {
        // The audio decoder is drained before the resampler because its last frames still pass
        // through it. drained_ is set even when a step fails, so the next read does not drain a
        // second time.
        if (inputEnded_) {
            int32_t result = 0;
            if (video_) result = Decode(video_, nullptr, true);
            if (result >= 0 && audio_) result = Decode(audio_, nullptr, false);
            if (result >= 0) result = FlushResampler();
            drained_ = true;
            return result;
        }
        int result = av_read_frame(format_, packet_);
        // A read error with the input at its end counts as a normal end, so a file cut short still
        // plays out. Returning 0 makes ReadSample call again, and that call does the draining.
        if (result == AVERROR_EOF || (result < 0 && format_->pb != nullptr && avio_feof(format_->pb))) {
            inputEnded_ = true;
            return 0;
        }
        if (result < 0) return result;
        if (packet_->stream_index == videoIndex_ && video_)
            result = Decode(video_, packet_, true);
        else if (packet_->stream_index == audioIndex_ && audio_)
            result = Decode(audio_, packet_, false);
        // av_read_frame hands over a reference to the packet's data, which must be dropped on
        // every path, including packets of streams that are not selected.
        av_packet_unref(packet_);
        return result;
    }

    // A null packet tells the decoder to give out the frames it still holds. One packet can yield
    // none, one or several frames, so frames are received until the decoder has no more.
    int32_t Decode(AVCodecContext* context, const AVPacket* packet, bool isVideo) {
        int result = avcodec_send_packet(context, packet);
        // A broken packet is skipped, as a player does; the stream goes on.
        if (result == AVERROR_INVALIDDATA || result == AVERROR(EAGAIN)) result = 0;
        if (result == AVERROR_EOF) return 0;
        if (result < 0) return result;
        for (;;) {
            result = avcodec_receive_frame(context, frame_);
            // A frame that would not decode is dropped with the rest of
            // the packet.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF || result == AVERROR_INVALIDDATA) return 0;
            if (result < 0) return result;
            result = isVideo ? AddVideoFrame() : AddAudioFrame();
            // The Add methods have copied or converted the picture or sound by now, so frame_ can
            // be reused.
            av_frame_unref(frame_);
            if (result < 0) return result;
        }
    }

    // A handed-back data buffer, kept for the next sample (a few at most).
    void Recycle(std::vector<uint8_t> data) {
        if (spare_.size() < kSpareBuffers) spare_.push_back(std::move(data));
    }

    // The reference stays valid while more samples are appended, as a deque does not move its
    // elements at push_back. A spare buffer still has its old size and bytes, so the caller must
    // resize and overwrite it.
    VideoSample& NewSample(int32_t stream) {
        pending_.emplace_back();
        VideoSample& sample = pending_.back();
        if (!spare_.empty()) {
            sample.data = std::move(spare_.back());
            spare_.pop_back();
        }
        sample.stream = stream;
        return sample;
    }

    // The frame's time from its timestamp, else right after the previous one.
    int64_t FrameTime(int index, int64_t* next) {
        const AVStream* stream = format_->streams[index];
        const int64_t pts = frame_->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) return *next;
        int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // Times count from the stream's start: a timestamp of 189,000 with a start of 9000 at
        // 1/90000 gives 20,000,000.
        return av_rescale_q(pts - start, stream->time_base, kHundredNs);
    }

    int32_t AddVideoFrame() {
        const AVStream* stream = format_->streams[videoIndex_];
        // The decoded frame is checked again because its size may differ from the one the
        // container announced.
        if (!SizeFits(frame_->width, frame_->height) || frame_->format < 0) return AVERROR_INVALIDDATA;
        uint32_t flags = 0;
        if (frame_->width != width_ || frame_->height != height_) {
            width_ = frame_->width;
            height_ = frame_->height;
            flags |= VIDEO_SAMPLE_CURRENT_TYPE_CHANGED;
        }
        // The context is reused while size and format stay the same and rebuilt when either
        // changes. Source and target sizes are equal, so only the pixel format is converted.
        scaler_ = sws_getCachedContext(scaler_, width_, height_, AVPixelFormat(frame_->format), width_, height_,
                                       AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        if (scaler_ == nullptr) return AVERROR(EINVAL);
        const int64_t time = FrameTime(videoIndex_, &nextVideo_);
        int64_t duration = frame_->pkt_duration > 0 ? av_rescale_q(frame_->pkt_duration, stream->time_base, kHundredNs) : 0;
        // Without a duration of its own the frame gets one from the average rate, or else the base
        // rate. At 30000/1001 frames per second that is 333,667 units; with no rate it stays 0.
        if (duration <= 0) {
            const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) duration = av_rescale(10000000, rate.den, rate.num);
        }
        // The sample is queued only after the last check that can fail, so no half-filled entry is
        // left in pending_.
        VideoSample& sample = NewSample(videoIndex_);
        sample.flags = flags;
        sample.time = time;
        sample.duration = duration;
        sample.width = width_;
        sample.height = height_;
        sample.stride = width_ * 4;
        sample.data.resize(size_t(sample.stride) * size_t(height_));
        uint8_t* planes[4] = {sample.data.data(), nullptr, nullptr, nullptr};
        int strides[4] = {sample.stride, 0, 0, 0};
        sws_scale(scaler_, frame_->data, frame_->linesize, 0, height_, planes, strides);
        nextVideo_ = time + duration;
        return 0;
    }

    int32_t AddAudioFrame() {
        if (frame_->nb_samples <= 0) return 0;
        if (frame_->nb_samples > kMaxAudioFrameSamples) return AVERROR_INVALIDDATA;
        const int64_t time = FrameTime(audioIndex_, &nextAudio_);
        // This is an upper bound that includes sound still buffered in the resampler. The real
        // count may be lower, and only that many samples are passed on.
        const int capacity = swr_get_out_samples(resampler_, frame_->nb_samples);
        if (capacity < 0) return capacity;
        converted_.resize(size_t(capacity) * size_t(outChannels_) * 2);
        uint8_t* out = converted_.data();
        const int count = swr_convert(resampler_, &out, capacity, const_cast<const uint8_t**>(frame_->extended_data),
                                      frame_->nb_samples);
        if (count < 0) return count;
        AddPieces(time, count);
        return 0;
    }

    // Rate conversion holds back a short tail until more input comes. Null input brings it out,
    // and it is timed right after the last audio frame.
    int32_t FlushResampler() {
        if (resampler_ == nullptr) return 0;
        const int capacity = swr_get_out_samples(resampler_, 0);
        if (capacity <= 0) return 0;
        converted_.resize(size_t(capacity) * size_t(outChannels_) * 2);
        uint8_t* out = converted_.data();
        const int count = swr_convert(resampler_, &out, capacity, nullptr, 0);
        if (count < 0) return count;
        AddPieces(nextAudio_, count);
        return 0;
    }

    // The converted sound as samples of at most VIDEO_AUDIO_PIECE_BYTES.
    void AddPieces(int64_t time, int count) {
        const size_t block = size_t(outChannels_) * 2;
        const size_t total = size_t(count) * block;
        // The piece size is cut to whole blocks so that no left and right pair is split. 2500
        // stereo samples are 10000 bytes and give pieces of 4096, 4096 and 1808 bytes.
        const size_t piece = VIDEO_AUDIO_PIECE_BYTES - VIDEO_AUDIO_PIECE_BYTES % block;
        for (size_t at = 0; at < total; at += piece) {
            const size_t bytes = std::min(piece, total - at);
            VideoSample& sample = NewSample(audioIndex_);
            // Each time is worked out from the byte offset and not by adding up durations, so
            // rounding errors do not build up. At 48000 the second stereo piece starts 1024
            // samples in, at 213,333 units.
            sample.time = time + av_rescale(int64_t(at / block), 10000000, outRate_);
            sample.duration = av_rescale(int64_t(bytes / block), 10000000, outRate_);
            sample.data.assign(converted_.begin() + std::ptrdiff_t(at), converted_.begin() + std::ptrdiff_t(at + bytes));
        }
        nextAudio_ = time + av_rescale(count, 10000000, outRate_);
    }

    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int videoIndex_ = -1;
    int audioIndex_ = -1;
    int width_ = 0;
    int height_ = 0;
    int outChannels_ = 0;
    int outRate_ = 0;
    int64_t nextVideo_ = 0;
    int64_t nextAudio_ = 0;
    // The end comes in two stages: inputEnded_ when there are no more packets, drained_ once the
    // decoders and the resampler have been emptied.
    bool inputEnded_ = false;
    bool drained_ = false;
    std::deque<VideoSample> pending_;
    std::vector<std::vector<uint8_t>> spare_;
    // Scratch space for one conversion; AddPieces copies out of it before the next one overwrites
    // it.
    std::vector<uint8_t> converted_;
};

std::unique_ptr<VideoSourceReader> LibavOpen(const char* path, VideoStep* failed, int32_t* code) {
    return LibavReader_Open(path, kProtocols, failed, code);
}

const VideoBackend kLibavBackend{"libav", LibavOpen};

}  // namespace

std::unique_ptr<VideoSourceReader> LibavReader_Open(const char* path, const char* protocols, VideoStep* failed,
                                                    int32_t* code) {
    static const bool kLogRouted = [] {
        // libav has one log callback for the whole process, so it is set once, when the first
        // reader is opened.
        av_log_set_callback(LogFromLibav);
        return true;
    }();
    (void)kLogRouted;
    auto reader = std::make_unique<LibavReader>();
    *failed = VideoStep::None;
    *code = reader->Open(path, protocols, failed);
    // Returning null destroys the reader, which closes whatever Open had managed to open.
    if (*code < 0) return nullptr;
    return reader;
}

// The backend object lives as long as the program, so its address can be kept by
// PlatformVideo_Install.
const VideoBackend& PlatformVideo_LibavBackend() { return kLibavBackend; }
