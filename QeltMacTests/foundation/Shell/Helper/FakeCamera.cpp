// A camera GStreamer lists, for the tests of a machine without one: loaded with dlopen and
// registered before Qt Multimedia's backend makes its device list, it is a "Video/Source"
// device drawing GStreamer's live test pattern, so that Qt's own camera pipeline and sink run.
// A module of its own: the test programs link no GStreamer (they check what the backend maps).
// On qelt_fail_fake_camera() its next frame fails the pipeline as a camera pulled out does,
// with more than one error on the pipeline's bus.

#include <gst/gst.h>

#include <atomic>

namespace {

std::atomic<bool> failing{false};
// The source made last: only its frame fails, never one of a pipeline still going away.
std::atomic<int> newestSource{0};

struct FakeCameraDevice {
    GstDevice parent;
};
struct FakeCameraDeviceClass {
    GstDeviceClass parent;
};
struct FakeCameraProvider {
    GstDeviceProvider parent;
};
struct FakeCameraProviderClass {
    GstDeviceProviderClass parent;
};

G_DEFINE_TYPE(FakeCameraDevice, fake_camera_device, GST_TYPE_DEVICE)
G_DEFINE_TYPE(FakeCameraProvider, fake_camera_provider, GST_TYPE_DEVICE_PROVIDER)

GstPadProbeReturn failOnWish(GstPad* pad, GstPadProbeInfo*, gpointer made)
{
    if (GPOINTER_TO_INT(made) != newestSource.load() || !failing.exchange(false))
        return GST_PAD_PROBE_OK;
    GstElement* source = gst_pad_get_parent_element(pad);
    GST_ELEMENT_ERROR(source, RESOURCE, READ, ("The camera has gone"), (nullptr));
    GST_ELEMENT_ERROR(source, RESOURCE, READ, ("Streaming has stopped"), (nullptr));
    gst_object_unref(source);
    return GST_PAD_PROBE_DROP;
}

GstElement* makeSource(GstDevice*, const gchar* name)
{
    GstElement* source = gst_element_factory_make("videotestsrc", name);
    if (!source)
        return nullptr;
    g_object_set(source, "is-live", TRUE, nullptr);
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, failOnWish, GINT_TO_POINTER(++newestSource), nullptr);
    gst_object_unref(pad);
    return source;
}

void fake_camera_device_class_init(FakeCameraDeviceClass* klass)
{
    GST_DEVICE_CLASS(klass)->create_element = makeSource;
}

void fake_camera_device_init(FakeCameraDevice*) {}

GList* probe(GstDeviceProvider*)
{
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=I420,width=320,height=240,framerate=15/1");
    GstStructure* properties = gst_structure_new("qelt-fake-camera", "device.path", G_TYPE_STRING,
                                                 "/dev/qelt-fake-camera", "is-default", G_TYPE_BOOLEAN, TRUE, nullptr);
    GstDevice* device = GST_DEVICE(g_object_new(fake_camera_device_get_type(), "display-name", "Тестовая камера",
                                                "device-class", "Video/Source", "caps", caps, "properties",
                                                properties, nullptr));
    gst_caps_unref(caps);
    gst_structure_free(properties);
    return g_list_append(nullptr, device);
}

void fake_camera_provider_class_init(FakeCameraProviderClass* klass)
{
    GstDeviceProviderClass* provider = GST_DEVICE_PROVIDER_CLASS(klass);
    provider->probe = probe;
    gst_device_provider_class_set_static_metadata(provider, "Fake camera", "Video/Source",
                                                  "A test pattern as a camera", "Qelt");
}

void fake_camera_provider_init(FakeCameraProvider*) {}

gboolean registerProvider(GstPlugin* plugin)
{
    return gst_device_provider_register(plugin, "qeltfakecameraprovider", GST_RANK_PRIMARY,
                                        fake_camera_provider_get_type());
}

} // namespace

// True once GStreamer knows the camera.
extern "C" __attribute__((visibility("default"))) bool qelt_register_fake_camera()
{
    static const bool registered = [] {
        gst_init(nullptr, nullptr);
        return gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "qeltfakecamera",
                                          "A test pattern as a camera", registerProvider, "1.0", "LGPL", "qelt",
                                          "qelt", "https://example.invalid/") != FALSE;
    }();
    return registered;
}

// The camera's next frame fails its pipeline.
extern "C" __attribute__((visibility("default"))) void qelt_fail_fake_camera()
{
    failing = true;
}
