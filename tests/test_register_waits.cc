// Nothing the register waits for freezes the windows: a server stopped,
// tables another program holds, a register file another program holds,
// a host that never answers. In each window that writes, the main loop
// answers within 100 ms throughout (asked every 10 ms), a notice says
// within a second what is waited for, what was typed stays, "Annuler"
// gives the action up and its window's "Réessayer" does it once the block
// is gone, and the notice's "Réessayer" waits on until the action is done;
// quitting meanwhile ends the wait and the run at once.
#include "register/postgres_register.h"
#include "register/register_wait.h"
#include "register/sqlite_register.h"
#include "shell/billing_management.h"
#include "shell/trace_writer.h"
#include "support/dropping_host.h"
#include "support/glib_capture.h"
#include "support/month_invoices_probe.h"
#include "support/gui_helpers.h"
#include "support/invoice_samples.h"
#include "support/pg_server.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const CalendarDate kToday{2027, 3, 26};

// The bounds of the program as shipped; under the sanitizers everything it
// does is several times slower, as the suite's time limits say.
#ifdef VELMORA_SANITIZED
constexpr double kSlower = 4;
#else
constexpr double kSlower = 1;
#endif
constexpr double kAnswerMs = 100 * kSlower;
// The window's own work around a wait (a dialog drawn, a list read again).
constexpr double kWorkMs = 500 * kSlower;
constexpr gint64 kToldMicroseconds = static_cast<gint64>(1'000'000 * kSlower);

// The longest the main loop went without answering a 10 ms timer while a
// register call waited; a loop blocked through the whole wait never
// answers inside it at all.
class LoopProbe {
 public:
  LoopProbe() {
    last = g_get_monotonic_time();
    source = g_timeout_add(10, tick, this);
  }
  bool answered_in_a_wait() const { return in_wait; }
  ~LoopProbe() { g_source_remove(source); }
  double worst_ms() const { return static_cast<double>(worst) / 1000.0; }
  // Anywhere, the open gap included: a loop blocked outside any wait.
  double worst_anywhere_ms() const {
    return static_cast<double>(std::max(worst_anywhere, g_get_monotonic_time() - last)) / 1000.0;
  }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<LoopProbe*>(data);
    const gint64 now = g_get_monotonic_time();
    const bool waiting = RegisterWait::under_way();
    if (waiting) self->in_wait = true;
    // A gap counts when it began inside a wait: what the window does by
    // itself before or after (being built, drawing a dialog) is not waiting.
    if (self->last_in_wait) self->worst = std::max(self->worst, now - self->last);
    self->worst_anywhere = std::max(self->worst_anywhere, now - self->last);
    self->last = now;
    self->last_in_wait = waiting;
    return G_SOURCE_CONTINUE;
  }
  bool in_wait = false;
  bool last_in_wait = false;
  guint source = 0;
  gint64 last = 0;
  gint64 worst = 0;
  gint64 worst_anywhere = 0;
};

// Runs `step` from the main loop every 10 ms until it says it is done.
void from_the_loop(std::function<bool()> step) {
  auto* kept = new std::function<bool()>(std::move(step));
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 10,
      [](gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
      },
      kept, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
}

bool run_until(const std::function<bool()>& done, double seconds) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
  while (g_get_monotonic_time() < end) {
    drain_events();
    if (done()) return true;
    g_usleep(10000);
  }
  return done();
}

WaitNotice* notice_shown() {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* notice = dynamic_cast<WaitNotice*>(window); notice && notice->get_visible())
      return notice;
  return nullptr;
}

std::string dialog_text(Gtk::Window& dialog) {
  std::string text;
  for (const std::string& line : label_texts(dialog)) text += line + "\n";
  return text;
}

ProblemDialog* problem_over(Gtk::Window& form) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels())
    if (auto* problem = dynamic_cast<ProblemDialog*>(window))
      if (problem->get_visible() && problem->get_transient_for() == &form) return problem;
  return nullptr;
}

bool offers_retry(Gtk::Window& dialog) {
  for (Gtk::Button* button : find_all<Gtk::Button>(dialog))
    if (button->get_visible() && button->get_label() == "_Réessayer") return true;
  return false;
}

// `sqlite3`, as a user would run it, holding BEGIN EXCLUSIVE on `path`.
class FileHeld {
 public:
  explicit FileHeld(const std::string& path) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execlp("sqlite3", "sqlite3", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to = in[1];
    say("BEGIN EXCLUSIVE;\nSELECT 'tenu';\n");
    std::string heard;
    char buffer[64];
    ssize_t got;
    while (heard.find("tenu") == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0)
      heard.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    EXPECT_NE(heard.find("tenu"), std::string::npos) << "sqlite3 never held the register";
  }
  ~FileHeld() { release(); }
  void release() {
    if (pid <= 0) return;
    say("COMMIT;\n.quit\n");
    close(to);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }

 private:
  void say(const std::string& text) {
    EXPECT_EQ(write(to, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  pid_t pid = -1;
  int to = -1;
};

enum class Block { server_stopped, tables_locked, file_held };
enum class Form { tenant, company, invoices };
enum class Answer { annuler, reessayer };

const char* name_of(Block block) {
  return block == Block::server_stopped  ? "server stopped"
         : block == Block::tables_locked ? "tables locked by another session"
                                         : "file held by sqlite3";
}
const char* name_of(Form form) {
  return form == Form::tenant ? "tenant form" : form == Form::company ? "company" : "Factures du mois";
}

class RegisterWaitsTest : public testing::Test {
 protected:
  RegisterWaitsTest() : cwd(dir.path()) {}

  // A register with a company and a tenant invoiced in April 2027.
  std::unique_ptr<TenantRegister> seeded(Block block, std::unique_ptr<PgDatabase>& database) {
    std::unique_ptr<TenantRegister> seed;
    if (block == Block::file_held) {
      auto file = std::make_unique<SqliteRegister>(std::string("default_customer.db"));
      EXPECT_EQ(file->create(), 0);
      write_file("tenant.conf", "FILE_TENANT default_customer.db\n");
      seed = std::move(file);
    } else {
      database = std::make_unique<PgDatabase>();
      write_file("tenant.conf", "SERVER_TENANT " + database->uri() + "\n");
      seed = std::make_unique<PostgresRegister>(database->uri());
    }
    EXPECT_TRUE(seed->write_company({}, sample_company().to_fields()).done());
    EXPECT_TRUE(seed->add_tenant(sample_tenant()).done());
    return seed;
  }

  void run_case(Block block, Form form, Answer answer) {
    SCOPED_TRACE(std::string(name_of(block)) + ", " + name_of(form) +
                 (answer == Answer::annuler ? ", Annuler" : ", Réessayer"));
    TempDir here;
    WorkingDirectory in(here.path());
    GlibCapture capture;
    std::unique_ptr<PgDatabase> database;
    std::unique_ptr<TenantRegister> reader = seeded(block, database);
    BillingManagement window;
    BillingManagementProbe probe(window);
    window.show_all();
    probe.month_invoices().today = [] { return kToday; };
    drain_events();

    // The form and what is typed in it; the action; whether it is done.
    Gtk::Window* shown = nullptr;
    std::function<bool()> kept, act, done;
    const std::string pdf = here.file("Factures-2027-04.pdf");
    if (form == Form::tenant) {
      probe.item("Ajouter Locataire").activate();
      probe.add().entry_company_name.set_text("Saisi pendant l'attente");
      shown = &probe.add();
      kept = [&] { return probe.add().entry_company_name.get_text() == "Saisi pendant l'attente"; };
      act = [&] {
        probe.add().button_save.clicked();
        return true;
      };
      done = [&] {
        std::vector<TenantRow> rows;
        if (!reader->read_tenants(rows).done()) return false;
        return rows.size() == 2 && rows[1].record.CompanyName == "Saisi pendant l'attente";
      };
    } else if (form == Form::company) {
      probe.item("Modification donnée").activate();
      probe.company().entries[0].set_text("Société saisie pendant l'attente");
      shown = &probe.company();
      kept = [&] {
        return probe.company().entries[0].get_text() == "Société saisie pendant l'attente";
      };
      act = [&] {
        probe.company().button_save.clicked();
        return true;
      };
      done = [&] {
        CompanyFields fields;
        bool exists = false;
        return reader->read_company(fields, exists).done() &&
               CompanyRecord::from_fields(fields).company_name == "Société saisie pendant l'attente";
      };
    } else {
      probe.month_invoices().show_month(4, 2027);
      shown = &probe.month_invoices();
      kept = [&] { return probe.month_invoices().get_visible(); };
      // The save goes on after the click, step by step: its waits are
      // those of the whole save.
      act = [&] {
        const bool started = probe.month_invoices().save_pdf(pdf);
        wait_for_save(probe.month_invoices());
        return started;
      };
      done = [&] {
        std::vector<JournalEntry> entries;
        return reader->read_whole_journal(entries).done() && entries.size() == 1 &&
               std::filesystem::exists(pdf);
      };
    }
    drain_events();
    ASSERT_TRUE(shown->get_visible());
    ASSERT_FALSE(done());

    // The block.
    std::unique_ptr<FileHeld> held;
    std::unique_ptr<PgSession> locker;
    int stopped = 0;
    if (block == Block::file_held) {
      held = std::make_unique<FileHeld>("default_customer.db");
    } else if (block == Block::tables_locked) {
      locker = std::make_unique<PgSession>(database->uri());
      ASSERT_TRUE(locker->exec("BEGIN"));
      ASSERT_TRUE(locker->exec("LOCK TABLE customer, company, invoice IN EXCLUSIVE MODE"));
    } else {
      stopped = dynamic_cast<PostgresRegister&>(probe.tenant_register()).server_process();
      ASSERT_GT(stopped, 0);
      ASSERT_EQ(kill(stopped, SIGSTOP), 0);
    }
    auto release = [&] {
      if (held) held->release();
      if (locker) locker->exec("COMMIT");
      locker.reset();
      if (stopped) kill(stopped, SIGCONT);
      stopped = 0;
    };
    // Whatever fails below, nothing stays blocked for the next case.
    struct Finally {
      std::function<void()> run;
      ~Finally() { run(); }
    } released{release};

    // From the loop, while the action waits: the notice, then the answer.
    const gint64 clicked = g_get_monotonic_time();
    gint64 told = 0;
    std::string notice_text;
    bool kept_meanwhile = false;
    int answered = 0;
    gint64 given_up = 0;
    bool menu_opened = false;
    int menu_ticks = 0;
    from_the_loop([&] {
      WaitNotice* notice = notice_shown();
      if (!notice) return g_get_monotonic_time() - clicked > 20'000'000;
      if (!told) told = g_get_monotonic_time();
      notice_text = dialog_text(*notice);
      kept_meanwhile = kept();
      if (answer == Answer::annuler) {
        // A menu opens meanwhile.
        Gtk::MenuItem& file = probe.item("Fichier");
        if (!menu_opened) {
          if (menu_ticks++ == 0)
            file.get_submenu()->popup_at_widget(&file, Gdk::GRAVITY_SOUTH_WEST,
                                                Gdk::GRAVITY_NORTH_WEST, nullptr);
          menu_opened = file.get_submenu()->get_visible();
          if (!menu_opened && menu_ticks < 30) return false;
          file.get_submenu()->popdown();
        }
        given_up = g_get_monotonic_time();
        notice->response(Gtk::RESPONSE_CANCEL);
        return true;
      }
      // Waiting again twice, the block gone the second time.
      notice->response(WaitNotice::kRetry);
      if (++answered == 2) release();
      return answered == 2;
    });
    const bool first = [&] {
      LoopProbe loop;
      const bool said_done = act();
      EXPECT_TRUE(loop.answered_in_a_wait()) << "the main loop never answered while it waited";
      EXPECT_LT(loop.worst_ms(), kAnswerMs) << "the main loop stopped answering";
      EXPECT_LT(loop.worst_anywhere_ms(), kWorkMs) << "the main loop was held outside a wait";
      return said_done;
    }();
    (void)first;
    if (given_up) {
      EXPECT_LT(g_get_monotonic_time() - given_up, kToldMicroseconds) << "Annuler did not end the wait";
    }
    ASSERT_GT(told, 0) << "no notice";
    EXPECT_LT(told - clicked, kToldMicroseconds) << "the notice came late";
    // A lock another session holds is told apart from a server silent.
    EXPECT_NE(notice_text.find(block == Block::server_stopped ? "Velmora attend : le serveur ne répond pas."
                                                              : "Velmora attend : le registre est occupé."),
              std::string::npos)
        << notice_text;
    EXPECT_TRUE(kept_meanwhile);
    if (answer == Answer::annuler) {
      EXPECT_TRUE(menu_opened) << "no menu opened while it waited";
    }
    EXPECT_EQ(notice_shown(), nullptr);

    if (answer == Answer::reessayer) {
      drain_events();
      EXPECT_EQ(problem_over(*shown), nullptr);
      EXPECT_TRUE(done()) << "waiting on did not do the action";
      return;
    }
    // Given up: told by its own window, nothing done, the input kept.
    drain_events();
    ProblemDialog* problem = problem_over(*shown);
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(offers_retry(*problem)) << dialog_text(*problem);
    EXPECT_TRUE(shown->get_visible());
    EXPECT_TRUE(kept());
    // A file's transaction was rolled back; a server was asked to stop,
    // and a write that got through meanwhile is not done a second time.
    if (block == Block::file_held) {
      EXPECT_FALSE(done());
    }
    release();
    // The server reached again, as the window says by itself.
    ASSERT_TRUE(run_until([&] { return !probe.tenant_register().unavailable_reason(); }, 10));
    drain_events();
    problem = problem_over(*shown);
    ASSERT_NE(problem, nullptr);
    problem->response(ProblemDialog::kRetry);
    drain_events();
    if (form == Form::invoices) wait_for_save(probe.month_invoices());
    EXPECT_TRUE(done()) << "its Réessayer did not do the action";
    EXPECT_EQ(problem_over(*shown), nullptr);
  }

  // A host that never answers, at `host_port`: at the start and at each
  // "Réessayer" of the window that says it is unreachable, the main loop
  // answers, the notice comes within a second, "Annuler" ends the wait at
  // once, and a form typed in meanwhile keeps its input.
  void host_never_answers(const std::string& host_port) {
    write_file("tenant.conf", "SERVER_TENANT postgresql://velmora@" + host_port + "/velmora\n");
    GlibCapture capture;
    gint64 told = 0, cancelled = 0;
    auto answer_notice = [&told, &cancelled] {
      told = cancelled = 0;
      const gint64 start = g_get_monotonic_time();
      from_the_loop([&told, &cancelled, start] {
        WaitNotice* notice = notice_shown();
        if (!notice) return g_get_monotonic_time() - start > 20'000'000;
        told = g_get_monotonic_time() - start;
        EXPECT_NE(dialog_text(*notice).find("le serveur ne répond pas"), std::string::npos);
        cancelled = g_get_monotonic_time();
        notice->response(Gtk::RESPONSE_CANCEL);
        return true;
      });
    };
    auto check_told = [&] {
      EXPECT_GT(told, 0) << "no notice";
      EXPECT_LT(told, kToldMicroseconds) << "the notice came late";
      ASSERT_GT(cancelled, 0);
      EXPECT_LT(g_get_monotonic_time() - cancelled, kToldMicroseconds) << "Annuler did not end the wait";
    };
    answer_notice();
    std::unique_ptr<BillingManagement> window;
    {
      LoopProbe loop;
      window = std::make_unique<BillingManagement>();
      EXPECT_TRUE(loop.answered_in_a_wait()) << "the main loop never answered while it waited";
      EXPECT_LT(loop.worst_ms(), kAnswerMs) << "the main loop stopped answering";
      EXPECT_LT(loop.worst_anywhere_ms(), kWorkMs) << "the main loop was held outside a wait";
    }
    check_told();
    BillingManagementProbe probe(*window);
    window->show_all();
    ASSERT_TRUE(run_until([&] { return probe.problem().get_visible(); }, 5));
    EXPECT_TRUE(probe.tenant_register().unavailable_reason().has_value());

    probe.item("Ajouter Locataire").activate();
    probe.add().entry_company_name.set_text("Saisi pendant l'attente");
    drain_events();
    answer_notice();
    {
      LoopProbe loop;
      probe.problem().response(ProblemDialog::kRetry);
      EXPECT_TRUE(loop.answered_in_a_wait()) << "the main loop never answered while it waited";
      EXPECT_LT(loop.worst_ms(), kAnswerMs) << "the main loop stopped answering";
      EXPECT_LT(loop.worst_anywhere_ms(), kWorkMs) << "the main loop was held outside a wait";
    }
    check_told();
    drain_events();
    EXPECT_TRUE(probe.add().get_visible());
    EXPECT_EQ(probe.add().entry_company_name.get_text(), "Saisi pendant l'attente");
  }

  TempDir dir;
  WorkingDirectory cwd;
};

}  // namespace

TEST_F(RegisterWaitsTest, EveryBlockInEveryWindowThatWritesLeavesTheWindowAnswering) {
  for (Block block : {Block::server_stopped, Block::tables_locked, Block::file_held})
    for (Form form : {Form::tenant, Form::company, Form::invoices})
      for (Answer answer : {Answer::annuler, Answer::reessayer}) {
        run_case(block, form, answer);
        if (HasFatalFailure()) return;
      }
}

// Quitting while an action waits (the menu, Ctrl+Q, the title bar) gives
// the wait up at once, as "Annuler" does, still asks about what was typed,
// and the run is over within a second, its trace written, what was
// committed before kept.
TEST_F(RegisterWaitsTest, QuittingDuringAWaitEndsItAndTheRunAtOnce) {
  enum class Way { quitter, ctrl_q, title_bar };
  for (Block block : {Block::server_stopped, Block::file_held})
    for (Way way : {Way::quitter, Way::ctrl_q, Way::title_bar}) {
      SCOPED_TRACE(std::string(name_of(block)) + (way == Way::quitter  ? ", Quitter"
                                                  : way == Way::ctrl_q ? ", Ctrl+Q"
                                                                       : ", title bar"));
      TempDir here;
      WorkingDirectory in(here.path());
      GlibCapture capture;
      std::mutex traced_lock;
      std::string traced;
      TraceWriter trace([&](const char* text, std::size_t size) {
        std::lock_guard<std::mutex> hold(traced_lock);
        traced.append(text, size);
      });
      std::unique_ptr<PgDatabase> database;
      std::unique_ptr<TenantRegister> reader = seeded(block, database);
      auto window = std::make_unique<BillingManagement>();
      BillingManagementProbe probe(*window);
      window->show_all();
      drain_events();
      probe.item("Ajouter Locataire").activate();
      probe.add().entry_company_name.set_text("Enregistré avant");
      probe.add().button_save.clicked();
      drain_events();
      probe.item("Ajouter Locataire").activate();
      probe.add().entry_company_name.set_text("Saisi pendant l'attente");
      drain_events();

      std::unique_ptr<FileHeld> held;
      int stopped = 0;
      if (block == Block::file_held) {
        held = std::make_unique<FileHeld>("default_customer.db");
      } else {
        stopped = dynamic_cast<PostgresRegister&>(probe.tenant_register()).server_process();
        ASSERT_GT(stopped, 0);
        ASSERT_EQ(kill(stopped, SIGSTOP), 0);
      }
      struct Finally {
        std::function<void()> run;
        ~Finally() { run(); }
      } released{[&] {
        if (held) held->release();
        if (stopped) kill(stopped, SIGCONT);
        stopped = 0;
      }};

      // The save from the loop, as a click; the quit once the notice shows,
      // then "Ne pas enregistrer" when asked.
      const gint64 start = g_get_monotonic_time();
      gint64 quit_at = 0;
      bool asked = false, gave_up = false;
      Glib::signal_idle().connect_once([&] { probe.add().button_save.clicked(); });
      from_the_loop([&] {
        const gint64 now = g_get_monotonic_time();
        if (!quit_at) {
          if (!notice_shown()) return (gave_up = now - start > 20'000'000);
          quit_at = now;
          if (way == Way::quitter) probe.item("Quitter").activate();
          if (way == Way::ctrl_q) press_key(*window, GDK_KEY_q, GDK_CONTROL_MASK);
          if (way == Way::title_bar) close_like_window_manager(*window);
          return false;
        }
        if (Gtk::MessageDialog* question = probe.add().unsaved_question_shown()) {
          asked = true;
          button_labelled(*question, "Ne pas enregistrer")->clicked();
          return true;
        }
        return (gave_up = now - quit_at > 20'000'000);
      });
      bool timed_out = false;
      const guint guard = g_timeout_add_seconds(40, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      }, &timed_out);
      gtk_main();
      // As the program ends: the register closed, the trace written.
      probe.close_register();
      trace.finish();
      const gint64 ended = g_get_monotonic_time();
      if (!timed_out) g_source_remove(guard);
      released.run();
      ASSERT_FALSE(gave_up);
      ASSERT_FALSE(timed_out);
      ASSERT_GT(quit_at, 0) << "no notice";
      EXPECT_TRUE(asked) << "what was typed was not asked about";
      EXPECT_LT(ended - quit_at, kToldMicroseconds) << "the run did not end at once";
      {
        std::lock_guard<std::mutex> hold(traced_lock);
        EXPECT_NE(traced.find(block == Block::file_held ? "Attente : le registre est occupé\n"
                                                        : "Attente : le serveur ne répond pas\n"),
                  std::string::npos)
            << traced;
      }
      std::vector<TenantRow> rows;
      ASSERT_TRUE(run_until([&] { return reader->read_tenants(rows).done(); }, 10));
      std::vector<std::string> names;
      for (const TenantRow& row : rows) names.push_back(row.record.CompanyName.value_or(""));
      // The file's transaction was rolled back; the server was asked to
      // stop the statement, which may have got through meanwhile.
      if (block == Block::server_stopped && names.size() == 3 && names[2] == "Saisi pendant l'attente")
        names.pop_back();
      EXPECT_EQ(names, (std::vector<std::string>{"Alpha Café", "Enregistré avant"}));
    }
}

// A host that takes the connection and never answers.
TEST_F(RegisterWaitsTest, AHostThatNeverAnswersLeavesTheWindowAnswering) {
  const int silent = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(silent, 8), 0);
  socklen_t size = sizeof address;
  ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);
  host_never_answers("127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  close(silent);
}

// A host whose packets are dropped: the connection itself never completes.
TEST_F(RegisterWaitsTest, AHostThatDropsEveryPacketLeavesTheWindowAnswering) {
  std::string netns, link;
  {
    DroppingHost host;
    if (!host.unavailable().empty()) GTEST_SKIP() << host.unavailable();
    netns = host.namespace_name();
    link = host.host_link();
    host_never_answers(host.address() + ":5432");
  }
  EXPECT_FALSE(netns_listed(netns)) << netns << " left behind";
  EXPECT_FALSE(link_exists(link)) << link << " left behind";
}
