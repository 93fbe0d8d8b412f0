// Windows of the application: each holds exactly one web view, labelled like the window.
// A window is made by a builder created from a configuration entry; the builder takes the
// scripts and handlers that must be in place before the first page loads.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "corvane/result.h"
#include "corvane/shell/web_auth_session.h"
#include "corvane/shell/window_buttons.h"
#include "corvane/url/url.h"

namespace corvane::shell {

class Window;

// The main frame's page loads as the window tells them:
enum class PageLoadPhase {
  // A load has begun: the page shown is on its way out.
  started,
  // The load is over, and the window shows the page it names: the page loaded, or, for a
  // load that ended without a page of its own (a link that became a download, a load
  // overtaken by another), the page shown before it. A failed load that the window
  // replaces with another (the program's page for a service it cannot reach, the page
  // again once its development certificate is trusted) is not told finished: the load in
  // its place is.
  finished,
  // The page's web process has ended: the window shows no page until its next load.
  gone,
};

// What the web view is about to do with a URL it was asked for.
enum class NavigationKind {
  show,        // show it in this window (a frame of it included)
  new_window,  // show it in a window of its own (target="_blank", window.open)
  download,    // save it as a file
  response,    // show what a load in this window (a frame of it included) answered
  failed,      // a load of the top frame that was let through ended before any answer
};

// Which frame of the window a request is for, as far as the web view tells: it names the
// frame of a response, and of a navigation only when the user's click started it (see
// NavigationRequest::user_click). A new window is a top-level one.
enum class NavigationFrame { top, sub, unknown };

// One request of the web view, for the navigation handler.
struct NavigationRequest {
  const url::Url& url;
  NavigationKind kind;
  // The page the window shows while it is asked (about:blank before the first).
  const url::Url& page;
  NavigationFrame frame = NavigationFrame::unknown;
  // The user's own click (or a key that activated a link) in the top frame started it: a
  // link, or a script that ran for the click (window.open in a click handler). Never set
  // for a redirect, a refresh, a timer or a click in a sub-frame.
  bool user_click = false;
  // The request follows a redirect of the server.
  bool redirect = false;
};

// Decides one request of the web view; true lets it go ahead, false cancels it. For a
// failed load, true means that it was not a page of the window's (the handler took the
// URL elsewhere, or nowhere), so that the window shows nothing of its own about it. Runs on the
// main thread and never waits.
using NavigationHandler = std::function<bool(const NavigationRequest& request)>;
// Whether the page the window shows (its top frame's) may take the pointer (pointer lock)
// and the whole screen (an element's full screen). Runs on the main thread.
using ScreenRule = std::function<bool(const url::Url& page)>;
// Told about the main frame's page loads. Runs on the main thread.
using PageLoadHandler =
    std::function<void(Window& window, const url::Url& url, PageLoadPhase phase)>;

// Which edge or corner a resize drag moves.
enum class ResizeDirection {
  north,
  north_east,
  east,
  south_east,
  south,
  south_west,
  west,
  north_west,
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Hands the script to the web view and returns without waiting for it; a failure of the
  // script is dropped.
  virtual void evaluate_script(const std::string& script) = 0;
  // Moves the title-bar buttons to `places` at once; they stay there until the next call.
  // A window without them (one with the desktop's own title bar) ignores it.
  virtual void place_window_buttons(const WindowButtonPlaces& places) = 0;
  // Starts the system's interactive move (or resize) of the window from the mouse press
  // being handled; the move follows the pointer until the button is released.
  virtual Status start_dragging() = 0;
  virtual Status start_resize_dragging(ResizeDirection direction) = 0;
  // A web sign-in for `url` presented over this window, sharing its website data; it
  // completes when a navigation reaches a URL of `callback_scheme`. Not started yet.
  // Fails with a description when the window cannot present one.
  virtual Result<std::unique_ptr<WebAuthSession>> make_web_auth_session(
      const std::string& /*url*/, const std::string& /*callback_scheme*/,
      WebAuthCompletion /*completion*/) {
    return make_error("the window cannot present a sign-in");
  }
};

enum class ScriptFrames { main_frame_only, all_frames };

class WindowBuilder {
 public:
  virtual ~WindowBuilder() = default;
  // A script that runs at the start of every new document, before the page's own scripts.
  virtual void add_initialization_script(std::string script, ScriptFrames frames) = 0;
  virtual void set_navigation_handler(NavigationHandler handler) = 0;
  virtual void set_page_load_handler(PageLoadHandler handler) = 0;
  // Which pages may take the pointer and the screen; without a rule, every page of the
  // window may. Frames of other sites never take the pointer.
  virtual void set_screen_rule(ScreenRule rule) = 0;
  // The window keeps its size, position and maximized or full-screen state for the next
  // start, which restores them; without this it starts as its entry says every time.
  virtual void remember_state() = 0;
  // Creates the window and starts loading its page. The window belongs to the
  // application; the pointer stays valid until the window is closed.
  virtual Result<Window*> build() = 0;
};

}  // namespace corvane::shell
