// kestrune-browser: the launcher's window with its web browser, as a program of its own, so that the engine
// never links the toolkit. It reads commands on standard input and writes events on standard output, one line
// each (see platform/browser_window.h); a "paint" line is followed by the window's pixels. It ends when its
// input ends.

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/browser_window.h"

namespace {

using kestrune::platform::EscapeProtocolText;
using kestrune::platform::UnescapeProtocolText;

struct Label {
    int mLeft, mTop, mRight, mBottom;
    unsigned mColour;
    bool mbCentred, mbTransparent;
    int mHeight;
    bool mbBold;
    std::string mFace, mText;
};

struct Host {
    GtkWidget* mpWindow = nullptr;
    GtkWidget* mpCanvas = nullptr;
    WebKitWebView* mpView = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    cairo_surface_t* mpPixels = nullptr;
    std::vector<Label> mLabels;
    std::vector<Label> mPendingLabels;
    std::string mInput;
    // The bytes of pixels still expected after a "paint" line.
    std::size_t mPixelBytes = 0;
    std::vector<unsigned char> mPixelData;
    std::map<std::uint64_t, WebKitPolicyDecision*> mDecisions;
    std::uint64_t mNextDecision = 1;
    int mPressButton = 0;
    int mPressX = 0;
    int mPressY = 0;
    guint32 mPressTime = 0;
};

Host gHost;

void Emit(const std::string& line) {
    std::string text = line + "\n";
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t count = write(1, data, left);
        if (count <= 0) return;
        data += count;
        left -= static_cast<std::size_t>(count);
    }
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    for (const std::string_view word : kestrune::platform::SplitProtocolLine(line)) words.emplace_back(word);
    return words;
}

gboolean Draw(GtkWidget*, cairo_t* cairo, gpointer) {
    if (gHost.mpPixels) {
        cairo_set_source_surface(cairo, gHost.mpPixels, 0, 0);
        cairo_paint(cairo);
    }
    for (const Label& label : gHost.mLabels) {
        if (label.mText.empty()) continue;
        cairo_save(cairo);
        cairo_rectangle(cairo, label.mLeft, label.mTop, label.mRight - label.mLeft,
                        label.mBottom - label.mTop);
        cairo_clip(cairo);
        cairo_select_font_face(cairo, label.mFace.c_str(), CAIRO_FONT_SLANT_NORMAL,
                               label.mbBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cairo, label.mHeight > 0 ? label.mHeight : 12);
        cairo_text_extents_t extents;
        cairo_text_extents(cairo, label.mText.c_str(), &extents);
        cairo_font_extents_t font;
        cairo_font_extents(cairo, &font);
        double x = label.mLeft;
        double y = label.mTop + font.ascent;
        if (label.mbCentred) {
            x = (label.mLeft + label.mRight - extents.x_advance) / 2;
            y = (label.mTop + label.mBottom + font.ascent - font.descent) / 2;
        }
        if (!label.mbTransparent) {
            cairo_set_source_rgb(cairo, 0x3C / 255.0, 0x3C / 255.0, 0x3C / 255.0);
            cairo_rectangle(cairo, x, y - font.ascent, extents.x_advance, font.height);
            cairo_fill(cairo);
        }
        // The colour is 0x00BBGGRR.
        cairo_set_source_rgb(cairo, (label.mColour & 0xFF) / 255.0, (label.mColour >> 8 & 0xFF) / 255.0,
                             (label.mColour >> 16 & 0xFF) / 255.0);
        cairo_move_to(cairo, x, y);
        cairo_show_text(cairo, label.mText.c_str());
        cairo_restore(cairo);
    }
    return TRUE;
}

gboolean Pointer(GtkWidget*, GdkEvent* event, gpointer) {
    if (event->type == GDK_BUTTON_PRESS && event->button.button == 1) {
        gHost.mPressButton = 1;
        gHost.mPressX = static_cast<int>(event->button.x_root);
        gHost.mPressY = static_cast<int>(event->button.y_root);
        gHost.mPressTime = event->button.time;
        Emit("down " + std::to_string(int(event->button.x)) + " " + std::to_string(int(event->button.y)));
    } else if (event->type == GDK_BUTTON_RELEASE && event->button.button == 1) {
        Emit("up " + std::to_string(int(event->button.x)) + " " + std::to_string(int(event->button.y)));
    } else if (event->type == GDK_MOTION_NOTIFY) {
        Emit("pointer " + std::to_string(int(event->motion.x)) + " " + std::to_string(int(event->motion.y)));
    }
    return TRUE;
}

gboolean Focus(GtkWidget*, GdkEventFocus* event, gpointer) {
    Emit(event->in ? "active 1" : "active 0");
    return FALSE;
}

// The engine decides about every address: the decision waits for its answer.
gboolean DecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                      gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const char* source = webkit_web_view_get_uri(view);
    const std::uint64_t id = gHost.mNextDecision++;
    g_object_ref(decision);
    gHost.mDecisions[id] = decision;
    Emit("navigation " + std::to_string(id) + " " + EscapeProtocolText(source ? source : "") + " " +
         EscapeProtocolText(uri ? uri : ""));
    return TRUE;
}

void TitleChanged(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(view);
    Emit("title " + EscapeProtocolText(title ? title : ""));
}

WebKitWebView* CreateNewView(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    // Pages open no windows of their own.
    return nullptr;
}

void CreateWindow(const std::vector<std::string>& words) {
    if (gHost.mpWindow || words.size() < 7) return;
    gHost.mWidth = std::stoi(words[1]);
    gHost.mHeight = std::stoi(words[2]);
    const int area[4] = {std::stoi(words[3]), std::stoi(words[4]), std::stoi(words[5]), std::stoi(words[6])};

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), gHost.mWidth, gHost.mHeight);
    gtk_widget_set_size_request(window, gHost.mWidth, gHost.mHeight);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // The system's close request does nothing: the skin's close button is the way out.
    g_signal_connect(window, "delete-event", G_CALLBACK(gtk_true), nullptr);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(Focus), nullptr);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(Focus), nullptr);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), fixed);
    GtkWidget* canvas = gtk_drawing_area_new();
    gtk_widget_set_size_request(canvas, gHost.mWidth, gHost.mHeight);
    gtk_widget_add_events(canvas, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    g_signal_connect(canvas, "draw", G_CALLBACK(Draw), nullptr);
    g_signal_connect(canvas, "button-press-event", G_CALLBACK(Pointer), nullptr);
    g_signal_connect(canvas, "button-release-event", G_CALLBACK(Pointer), nullptr);
    g_signal_connect(canvas, "motion-notify-event", G_CALLBACK(Pointer), nullptr);
    gtk_fixed_put(GTK_FIXED(fixed), canvas, 0, 0);

    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    g_signal_connect(view, "decide-policy", G_CALLBACK(DecidePolicy), nullptr);
    g_signal_connect(view, "notify::title", G_CALLBACK(TitleChanged), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(CreateNewView), nullptr);
    // No context menu, no scroll bars and no border round the page.
    g_signal_connect(view, "context-menu", G_CALLBACK(gtk_true), nullptr);
    WebKitUserStyleSheet* style = webkit_user_style_sheet_new(
        "::-webkit-scrollbar { display: none; width: 0; height: 0 } html { border: none }",
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view), style);
    webkit_user_style_sheet_unref(style);
    gtk_widget_set_size_request(GTK_WIDGET(view), std::max(area[2] - area[0], 1),
                                std::max(area[3] - area[1], 1));
    gtk_fixed_put(GTK_FIXED(fixed), GTK_WIDGET(view), area[0], area[1]);

    if (words.size() > 7) {
        cairo_region_t* shape = cairo_region_create();
        for (std::size_t i = 7; i + 3 < words.size(); i += 4) {
            const int left = std::stoi(words[i]), top = std::stoi(words[i + 1]);
            const cairo_rectangle_int_t rect{left, top, std::stoi(words[i + 2]) - left,
                                             std::stoi(words[i + 3]) - top};
            cairo_region_union_rectangle(shape, &rect);
        }
        gtk_widget_shape_combine_region(window, shape);
        cairo_region_destroy(shape);
    }
    gHost.mpWindow = window;
    gHost.mpCanvas = canvas;
    gHost.mpView = view;
    gtk_widget_show_all(window);
}

void FinishPaint() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, gHost.mWidth, gHost.mHeight);
    unsigned char* target = cairo_image_surface_get_data(surface);
    // A size beyond the drawing library's, or a lack of memory, gives a surface without pixels: the window
    // keeps what it showed.
    if (!target) {
        std::fprintf(stderr, "kestrune-browser: a picture of %d by %d cannot be drawn: %s\n", gHost.mWidth,
                     gHost.mHeight, cairo_status_to_string(cairo_surface_status(surface)));
        cairo_surface_destroy(surface);
        return;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < gHost.mHeight; ++y) {
        for (int x = 0; x < gHost.mWidth; ++x) {
            const unsigned char* bgr = &gHost.mPixelData[(std::size_t(y) * gHost.mWidth + x) * 3];
            auto* pixel = reinterpret_cast<std::uint32_t*>(target + y * stride + x * 4);
            *pixel = std::uint32_t(bgr[2]) << 16 | std::uint32_t(bgr[1]) << 8 | bgr[0];
        }
    }
    cairo_surface_mark_dirty(surface);
    if (gHost.mpPixels) cairo_surface_destroy(gHost.mpPixels);
    gHost.mpPixels = surface;
}

void Command(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    const std::string& name = words[0];
    const std::string argument = words.size() > 1 ? UnescapeProtocolText(words[1]) : std::string();
    if (name == "create") {
        CreateWindow(words);
    } else if (name == "paint" && gHost.mpWindow) {
        gHost.mPixelBytes = std::size_t(gHost.mWidth) * gHost.mHeight * 3;
        gHost.mPixelData.clear();
        gHost.mPendingLabels.clear();
    } else if (name == "label" && words.size() >= 12) {
        gHost.mPendingLabels.push_back({std::stoi(words[1]), std::stoi(words[2]), std::stoi(words[3]),
                                        std::stoi(words[4]), static_cast<unsigned>(std::stoul(words[5])),
                                        words[6] == "1", words[7] == "1", std::stoi(words[8]),
                                        words[9] == "1", UnescapeProtocolText(words[10]),
                                        UnescapeProtocolText(words[11])});
    } else if (name == "show" && gHost.mpCanvas) {
        gHost.mLabels = gHost.mPendingLabels;
        gtk_widget_queue_draw(gHost.mpCanvas);
    } else if (name == "navigate" && gHost.mpView) {
        webkit_web_view_load_uri(gHost.mpView, argument.c_str());
    } else if (name == "script" && gHost.mpView) {
        webkit_web_view_evaluate_javascript(gHost.mpView, argument.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
    } else if (name == "reload" && gHost.mpView) {
        webkit_web_view_reload(gHost.mpView);
    } else if (name == "answer" && words.size() >= 3) {
        const auto found = gHost.mDecisions.find(std::stoull(words[1]));
        if (found == gHost.mDecisions.end()) return;
        if (words[2] == "1")
            webkit_policy_decision_use(found->second);
        else
            webkit_policy_decision_ignore(found->second);
        g_object_unref(found->second);
        gHost.mDecisions.erase(found);
    } else if (name == "move" && gHost.mpWindow && gHost.mPressButton) {
        gtk_window_begin_move_drag(GTK_WINDOW(gHost.mpWindow), gHost.mPressButton, gHost.mPressX,
                                   gHost.mPressY, gHost.mPressTime);
    } else if (name == "minimise" && gHost.mpWindow) {
        gtk_window_iconify(GTK_WINDOW(gHost.mpWindow));
    }
}

gboolean Input(GIOChannel*, GIOCondition, gpointer) {
    char buffer[65536];
    const ssize_t count = read(0, buffer, sizeof buffer);
    if (count <= 0) {
        gtk_main_quit();
        return FALSE;
    }
    std::size_t position = 0;
    while (position < static_cast<std::size_t>(count)) {
        if (gHost.mPixelBytes > 0) {
            const std::size_t take = std::min(gHost.mPixelBytes, static_cast<std::size_t>(count) - position);
            gHost.mPixelData.insert(gHost.mPixelData.end(), buffer + position, buffer + position + take);
            position += take;
            gHost.mPixelBytes -= take;
            if (gHost.mPixelBytes == 0) FinishPaint();
            continue;
        }
        const char* end = static_cast<const char*>(memchr(buffer + position, '\n', count - position));
        if (!end) {
            gHost.mInput.append(buffer + position, count - position);
            break;
        }
        gHost.mInput.append(buffer + position, static_cast<std::size_t>(end - (buffer + position)));
        position = static_cast<std::size_t>(end - buffer) + 1;
        const std::string line = std::move(gHost.mInput);
        gHost.mInput.clear();
        Command(line);
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    // The program keeps the "C" locale, so that numbers read and print alike everywhere.
    gtk_disable_setlocale();
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("kestrune-browser: no display\n", stderr);
        return 1;
    }
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), Input, nullptr);
    Emit("ready");
    gtk_main();
    return 0;
}
