/*
 * Captures sound with a GStreamer pipeline, converts it to 16-bit mono at the dictation's sample
 * rate and appends it to the current request. For the microphone, inputFormat() has to come first,
 * because it picks the device that the pipeline opens; installTap() then builds the pipeline,
 * start() plays it and removeTap() takes it down. The streaming thread and the main thread share
 * only the Tap, whose lock guards the request pointer.
 */
#include "app/GstAudioInput.hpp"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace aurelune {

namespace {

bool gstreamerReady() {
    // The static runs the initialisation once per process, and a failure is remembered: later
    // calls return false without trying again.
    static const bool ready = [] {
        GError* error = nullptr;
        bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error) {
            g_error_free(error);
        }
        return ok;
    }();
    return ready;
}

bool booleanProperty(GstStructure* properties, const char* name) {
    gboolean value = FALSE;
    // A null structure, an absent field and a stored FALSE all read as false.
    return properties && gst_structure_get_boolean(properties, name, &value) && value;
}

// Pulse lists each output's monitor as a source too: never the microphone.
bool isMonitor(GstDevice* device) {
    GstStructure* properties = gst_device_get_properties(device);
    const char* deviceClass = properties ? gst_structure_get_string(properties, "device.class")
                                         : nullptr;
    bool monitor = deviceClass && g_strcmp0(deviceClass, "monitor") == 0;
    if (properties) {
        gst_structure_free(properties);
    }
    return monitor;
}

// Returns a reference that the caller must release, or null when the monitor does not start or
// finds nothing suitable. A device flagged as default wins wherever it stands in the list. Without
// such a flag, a list of an output monitor, microphone A and microphone B gives A.
GstDevice* defaultSourceDevice() {
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
    GstDevice* chosen = nullptr;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        GstDevice* firstMicrophone = nullptr;
        for (GList* item = devices; item; item = item->next) {
            auto* device = GST_DEVICE(item->data);
            GstStructure* properties = gst_device_get_properties(device);
            bool isDefault = booleanProperty(properties, "is-default");
            if (properties) {
                gst_structure_free(properties);
            }
            if (isDefault) {
                chosen = device;
                break;
            }
            if (!firstMicrophone && !isMonitor(device)) {
                firstMicrophone = device;
            }
        }
        if (!chosen) {
            chosen = firstMicrophone;
        }
        if (chosen) {
            // Taken before the list is freed, because that drops the reference the list holds on
            // each device.
            gst_object_ref(chosen);
        }
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return chosen;
}

} // namespace

std::shared_ptr<GstAudioInput> GstAudioInput::defaultMicrophone() {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<GstAudioInput>(new GstAudioInput(std::nullopt));
}

std::shared_ptr<GstAudioInput> GstAudioInput::fromSource(std::string description) {
    return std::shared_ptr<GstAudioInput>(new GstAudioInput(std::move(description)));
}

GstAudioInput::GstAudioInput(std::optional<std::string> description)
    : m_description(std::move(description)) {}

GstAudioInput::~GstAudioInput() {
    // The pipeline goes before the device, since its source element was created from that device.
    releasePipeline();
    if (m_device) {
        gst_object_unref(m_device);
    }
}

// Without a description each call looks for the default device afresh, so a changed microphone is
// noticed, and keeps it in m_device for makeSource(). A default Format comes back when GStreamer
// is not ready, no device is found, or its caps give no positive rate and channel count.
AudioInput::Format GstAudioInput::inputFormat() {
    if (!gstreamerReady()) {
        return {};
    }
    if (m_description) {
        // The source converts whatever it gives; its format is the tap's.
        return {static_cast<double>(SpeechAudioRequest::kSampleRate), 1};
    }
    if (m_device) {
        gst_object_unref(m_device);
    }
    m_device = defaultSourceDevice();
    if (!m_device) {
        return {};
    }
    Format format;
    if (GstCaps* caps = gst_device_get_caps(m_device)) {
        // Empty caps and ANY caps cannot be fixated. gst_caps_fixate takes ownership of the copy
        // and turns ranges into single values, while the original is still released below.
        if (!gst_caps_is_empty(caps) && !gst_caps_is_any(caps)) {
            GstCaps* fixed = gst_caps_fixate(gst_caps_copy(caps));
            GstStructure* structure = gst_caps_get_structure(fixed, 0);
            int rate = 0;
            int channels = 0;
            if (gst_structure_get_int(structure, "rate", &rate) &&
                gst_structure_get_int(structure, "channels", &channels) && rate > 0 &&
                channels > 0) {
                format = {static_cast<double>(rate), static_cast<unsigned>(channels)};
            }
            gst_caps_unref(fixed);
        }
        gst_caps_unref(caps);
    }
    return format;
}

GstElement* GstAudioInput::makeSource() {
    if (m_description) {
        GError* error = nullptr;
        // TRUE exposes the fragment's unlinked pads as ghost pads, which lets the bin be linked
        // like a single element.
        GstElement* bin = gst_parse_bin_from_description(m_description->c_str(), TRUE, &error);
        if (error) {
            g_error_free(error);
        }
        return bin;
    }
    // Null unless inputFormat() has found a device, and buildPipeline() then fails.
    return m_device ? gst_device_create_element(m_device, "microphone") : nullptr;
}

// Links the source through conversion, resampling and the caps filter to the appsink. An existing
// pipeline is kept as it is, and a failure leaves m_pipeline null, which start() reports as false.
bool GstAudioInput::buildPipeline() {
    if (m_pipeline) {
        return true;
    }
    if (!gstreamerReady()) {
        return false;
    }
    GstElement* source = makeSource();
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    GstElement* pipeline = gst_pipeline_new("dictation");
    if (!source || !convert || !resample || !filter || !sink || !pipeline) {
        // Nothing is in the pipeline yet, so each element is released by itself. New elements
        // carry a floating reference: sinking claims it, and the unref then frees the element.
        for (GstElement* element : {source, convert, resample, filter, sink, pipeline}) {
            if (element) {
                gst_object_unref(gst_object_ref_sink(element));
            }
        }
        return false;
    }
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                        G_TYPE_INT, SpeechAudioRequest::kSampleRate, "channels",
                                        G_TYPE_INT, 1, "layout", G_TYPE_STRING, "interleaved",
                                        nullptr);
    g_object_set(filter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, filter, sink, nullptr);
    if (!gst_element_link_many(source, convert, resample, filter, sink, nullptr)) {
        // The bin has owned the five elements since they were added, so releasing it releases them
        // too.
        gst_object_unref(pipeline);
        return false;
    }

    // A file source is read as fast as it decodes; a microphone sets its own pace.
    g_object_set(sink, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* appSink, gpointer data) -> GstFlowReturn {
        // Runs on a GStreamer streaming thread, so it reaches the request only through the tap and
        // its lock.
        auto& tap = *static_cast<std::shared_ptr<Tap>*>(data);
        GstSample* sample = gst_app_sink_pull_sample(appSink);
        if (!sample) {
            return GST_FLOW_EOS;
        }
        // The copied pointer keeps the request alive through append() even if removeTap() runs
        // meanwhile. Without a request the sample is still pulled and released, so samples do not
        // pile up in the sink.
        if (auto request = tap->current()) {
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            GstMapInfo map;
            if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // Bytes become samples of two bytes each: a buffer of 3200 bytes holds 1600
                // samples.
                request->append(reinterpret_cast<const std::int16_t*>(map.data),
                                map.size / sizeof(std::int16_t));
                gst_buffer_unmap(buffer, &map);
            }
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The sink gets its own heap-allocated shared pointer to the tap, deleted by the destroy
    // function, so the tap lives as long as the callbacks may use it.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Tap>(m_tap),
                               [](gpointer data) { delete static_cast<std::shared_ptr<Tap>*>(data); });

    GstBus* bus = gst_element_get_bus(pipeline);
    // The watch carries a raw pointer to this object; releasePipeline(), which the destructor
    // calls, removes it.
    m_busWatch = gst_bus_add_watch(bus, reinterpret_cast<GstBusFunc>(busCb), this);
    gst_object_unref(bus);
    m_pipeline = pipeline;
    return true;
}

void GstAudioInput::releasePipeline() {
    if (!m_pipeline) {
        return;
    }
    // An element must be back in the NULL state before its last reference goes. The change also
    // ends the streaming.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (m_busWatch) {
        g_source_remove(m_busWatch);
        m_busWatch = 0;
    }
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

int GstAudioInput::busCb(GstBus*, GstMessage* message, void* data) {
    auto* self = static_cast<GstAudioInput*>(data);
    auto request = self->m_tap->current();
    if (!request) {
        // The watch stays installed on each path, since m_busWatch would otherwise name a source
        // that is already gone when releasePipeline() removes it.
        return G_SOURCE_CONTINUE;
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        request->fail(error && error->message ? error->message : "capture failed");
        if (error) {
            g_error_free(error);
        }
        break;
    }
    case GST_MESSAGE_EOS:
        request->endAudio();
        break;
    default:
        break;
    }
    return G_SOURCE_CONTINUE;
}

void GstAudioInput::installTap(std::shared_ptr<SpeechAudioRequest> request) {
    {
        // The request is in place before the pipeline exists, so the first sample already finds
        // it. A failed build shows up only as false from start().
        std::lock_guard guard(m_tap->lock);
        m_tap->request = std::move(request);
    }
    buildPipeline();
}

void GstAudioInput::removeTap() {
    {
        // The lock must be released before the pipeline stops: going to NULL waits for the
        // streaming thread, which may itself be waiting for this lock in current().
        std::lock_guard guard(m_tap->lock);
        m_tap->request.reset();
    }
    releasePipeline();
}

bool GstAudioInput::start() {
    if (!m_pipeline) {
        return false;
    }
    // Only an outright failure counts. A live source or an asynchronous change is accepted, and
    // later errors reach the request through busCb().
    return gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

void GstAudioInput::stop() {
    if (m_pipeline) {
        // The pipeline is kept, so start() can play it again; removeTap() is what frees it.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
    }
}

} // namespace aurelune
