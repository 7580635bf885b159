// The window program: the pages in a web view, started by the core when the window is to be
// shown and ended by it once the window has been hidden for a while. Everything the pages ask of
// the agent goes to the core over its socket.

#include "build_identity/profile_identifier.hpp"
#include "desktop/user_folders.hpp"
#include "shell/agent_connection.hpp"
#include "shell/log_categories.hpp"
#include "shell/qt_program.hpp"
#include "shell/termination_signals.hpp"
#include "window/asset_scheme_handler.hpp"
#include "window/bridge_script.hpp"
#include "window/main_window.hpp"
#include "window/page_bridge.hpp"
#include "window/private_origin.hpp"
#include "window/private_origin_page.hpp"

#include <QApplication>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

#include <array>
#include <filesystem>
#include <memory>
#include <string_view>

namespace vornix::shell {

namespace {

// What Qt and its web engine say at each start when they find no OpenGL, left out on purpose.
constexpr std::array<std::string_view, 2> said_without_opengl{
    "QXcbIntegration: Cannot create platform OpenGL context",
    "No suitable graphics backend found",
};

constexpr const char* gl_integration_variable = "QT_XCB_GL_INTEGRATION";

// The window is a panel of text and controls, which software rendering draws well. Leaving OpenGL
// out spares loading the system's GL driver at every start, which was the better part of the
// window's start-up. On X11 Qt then has no OpenGL at all; a user who names a GL integration keeps
// it. Before the QApplication exists; true when the variable was set here.
bool render_in_software() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  if (qEnvironmentVariableIsSet(gl_integration_variable)) return false;
  qputenv(gl_integration_variable, "none");
  return true;
}

// The window and its web engine, set up in that order; the members are declared so that the
// web engine's objects go last.
class WindowProgram {
 public:
  WindowProgram(AgentConnection& agent, const std::filesystem::path& data_dir)
      : agent_{agent},
        profile_{QString::fromStdString(profile_identifier())},
        scheme_handler_{embedded_assets(), nullptr},
        page_{&profile_, nullptr},
        window_{&page_},
        bridge_{agent, window_, nullptr} {
    profile_.setPersistentStoragePath(QString::fromStdString((data_dir / "webview").string()));
    profile_.setCachePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u'/' +
                          QString::fromStdString(profile_identifier()));
    profile_.installUrlSchemeHandler(private_scheme, &scheme_handler_);
    page_.scripts().insert(bridge_script());
    channel_.registerObject(QStringLiteral("shell"), &bridge_);
    page_.setWebChannel(&channel_);

    agent.on_event([this](const ipc::Event& event) {
      bridge_.deliverEvent(from_view(event.name),
                           from_view(event.payload.dump(-1, ' ', false, EventPayload::error_handler_t::replace)));
    });
    agent.on_directive([this](const ipc::Directive& directive) { follow(directive); });
    QObject::connect(&window_, &MainWindow::visibilityChanged, &window_, [this](bool visible) {
      agent_.control({{"control", "window_visible"}, {"visible", visible}});
    });
    QObject::connect(&bridge_, &PageBridge::painted, &window_, [this] {
      qCInfo(shell_category, "the pages are on screen");
      agent_.control({{"control", "pages_shown"}});
    });
    QObject::connect(&page_, &QWebEnginePage::loadFinished, &window_, [](bool loaded) {
      if (!loaded) qCWarning(shell_category, "the pages did not load");
    });
    QObject::connect(&agent, &AgentConnection::ended, &window_, [this] { quit(); });
    QObject::connect(&termination_, &TerminationSignals::terminationRequested, &window_, [this] { quit(); });

    page_.load(private_index_url());
    window_.showAndFocus();
  }

 private:
  void follow(const ipc::Directive& directive) {
    if (directive.name == "show") {
      window_.showAndFocus();
    } else if (directive.name == "hide") {
      window_.hide();
    } else if (directive.name == "minimize") {
      window_.showMinimized();
    } else if (directive.name == "resize") {
      window_.resizeInner(directive.message.value("width", 0U), directive.message.value("height", 0U));
    } else if (directive.name == "quit") {
      quit();
    }
  }

  void quit() {
    window_.setQuitting();
    QApplication::quit();
  }

  AgentConnection& agent_;
  QWebEngineProfile profile_;
  AssetSchemeHandler scheme_handler_;
  PrivateOriginPage page_;
  QWebChannel channel_;
  MainWindow window_;
  PageBridge bridge_;
  TerminationSignals termination_{nullptr};
};

}  // namespace

}  // namespace vornix::shell

int main(int argc, char** argv) {
  using namespace vornix;
  shell::register_private_scheme();
  const bool gl_left_out = shell::render_in_software();
  return shell::run_qt_program(argc, argv, "window", [gl_left_out](shell::AgentConnection& agent) {
    // Qt's X11 plugin has read it by now; programs the window opens (a browser for a link) must
    // not inherit it.
    if (gl_left_out) qunsetenv(shell::gl_integration_variable);
    const auto data_dir = app_data_dir();
    if (!data_dir) {
      qCWarning(shell::shell_category, "no home folder for the pages' storage");
      return 1;
    }
    const shell::WindowProgram window{agent, *data_dir};
    return QApplication::exec();
  }, shell::said_without_opengl);
}
