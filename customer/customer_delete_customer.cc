#include "customer/customer_delete_customer.h"
#include "register/register_wait.h"

#include "shell/screen_fit.h"
#include "shell/trace_writer.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>

namespace {

Gtk::TreeViewColumn* text_column(const char* title, int column, int width) {
  auto* view_column = Gtk::make_managed<Gtk::TreeViewColumn>(title);
  auto* cell = Gtk::make_managed<Gtk::CellRendererText>();
  cell->property_ellipsize() = Pango::ELLIPSIZE_END;
  view_column->pack_start(*cell, true);
  view_column->add_attribute(*cell, "text", column);
  // Fixed sizes: the list is laid out without measuring every row.
  view_column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
  view_column->set_fixed_width(width);
  view_column->set_resizable(true);
  view_column->set_expand(true);
  return view_column;
}

std::string printed(const Text& text) { return text ? *text : "(null)"; }

std::string shown_or_unknown(const Text& text) {
  const std::string shown = displayable(text);
  return shown.empty() ? "(non renseigné)" : shown;
}

}  // namespace

CustomerDeleteCustomer::CustomerDeleteCustomer()
    : button_delete("Supprimer"), button_cancel("Annuler") {
  set_title("Supprimer un Locataire");
  fit_default_size(*this, 400, 360);
  hide_on_delete();
  hide_on_escape(*this);

  list_customer.set_model(tenants.model());
  // The company name alone, read with the grid's fields: the question
  // before a deletion names the property and the rent.
  list_customer.append_column(*text_column("Société", TenantRowsModel::name, 240));
  list_customer.set_fixed_height_mode(true);
  list_customer.set_search_column(TenantRowsModel::name);
  list_customer.get_selection()->set_mode(Gtk::SELECTION_SINGLE);
  list_customer.get_selection()->set_select_function(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::may_select));
  list_customer.get_selection()->signal_changed().connect([this] {
    remember_chosen();
    button_delete.set_sensitive(chosen_index() >= 0);
  });
  // Marks what the user does on the list, for may_select.
  list_customer.signal_event().connect(
      [this](GdkEvent* event) {
        if (event->type == GDK_BUTTON_PRESS || event->type == GDK_KEY_PRESS) user_input = true;
        return false;
      },
      false);
  list_customer.signal_event_after().connect([this](GdkEvent*) { user_input = false; });
  list_customer.signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        if (event->keyval != GDK_KEY_Delete && event->keyval != GDK_KEY_KP_Delete) return false;
        // What happens to the list from here is the deletion's doing, not
        // the user's: the row after the deleted one is not chosen for them.
        user_input = false;
        if (chosen_index() >= 0) button_delete.clicked();
        return true;
      },
      false);
  button_delete.set_sensitive(false);
  // Closed, it holds no rows: opened, it takes the overview's as they are.
  signal_hide().connect([this] {
    tenants.show({}, list_customer);
    own_rows.reset();
  });

  auto* scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  scrolled->add(list_customer);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  buttons->pack_start(button_delete, false, false, 0);
  buttons->pack_start(button_cancel, false, false, 0);

  auto* layout = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  layout->pack_start(*scrolled, true, true, 0);
  layout->pack_start(*buttons, false, false, 0);
  add(*layout);

  button_delete.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_button_delete_clicked));
  button_cancel.signal_clicked().connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_button_cancel_clicked));
  list_customer.signal_row_activated().connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_row_activated));
}

// Hides the base version, which is not virtual, so it must be called on this type: through a
// CustomerCustomer reference the pointer would be set but no change heard. Dropping the old
// connection first keeps a second call from answering each change twice.
void CustomerDeleteCustomer::set_register(TenantRegister& shared) {
  CustomerCustomer::set_register(shared);
  register_changed.disconnect();
  register_changed = shared.signal_changed.connect(
      sigc::mem_fun(*this, &CustomerDeleteCustomer::on_register_changed));
}

bool CustomerDeleteCustomer::may_select(const Glib::RefPtr<Gtk::TreeModel>&,
                                        const Gtk::TreeModel::Path&, bool currently_selected) {
  return currently_selected || user_input;
}

int CustomerDeleteCustomer::chosen_index() const {
  const auto chosen = const_cast<Gtk::TreeView&>(list_customer).get_selection()->get_selected();
  if (!chosen) return -1;
  return tenants.index_of(chosen);
}

void CustomerDeleteCustomer::on_register_changed(const RegisterChange& change) {
  if (!change.everything && change.keys.empty()) return;  // the company, the journal
  // Shared rows are followed as the main window changes them.
  if (overview_rows || !get_visible() || pending_refresh.connected()) return;
  // Once the action that changed the register is over: a deletion here
  // reloads the list itself.
  pending_refresh = Glib::signal_idle().connect([this] {
    if (RegisterWait::under_way()) {
      sigc::slot<void()> later = sigc::track_obj([this] { refresh_view_delete_customer(); }, *this);
      RegisterWait::when_over([later] { later(); });
    } else {
      refresh_view_delete_customer();
    }
    return false;
  });
}

std::optional<OverviewSnapshot> CustomerDeleteCustomer::current_rows(
    const std::vector<std::int64_t>& changed, RegisterResult& read) {
  if (overview_rows) {
    if (!changed.empty() && bring_up_to_date) bring_up_to_date(changed);
    return overview_rows();
  }
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return std::nullopt;
  // Alone: the rows told changed read again, or every row.
  if (own_rows && own_rows->read && !changed.empty()) {
    std::vector<std::pair<std::int64_t, std::optional<TenantRow>>> now;
    for (std::int64_t key : changed) {
      std::optional<TenantRow> row;
      read = shared->read_tenant(key, row);
      if (!read.done()) break;
      now.emplace_back(key, std::move(row));
    }
    if (read.done()) {
      update_overview(*own_rows, now, own_rules, own_counters);
      return snapshot_of(*own_rows);
    }
  }
  // A register that could not be read lists nothing: the previous list
  // would look current.
  std::vector<TenantRow> rows;
  read = shared->read_overview(rows);
  if (!read.done()) rows.clear();
  own_rows = make_overview(std::move(rows), read.done(), own_rules, own_counters);
  return snapshot_of(*own_rows);
}

void CustomerDeleteCustomer::show_rows(const OverviewSnapshot& rows,
                                       std::optional<std::int64_t> left_out) {
  pending_refresh.disconnect();  // what it would show is shown now
  const Text path = tenant_register ? tenant_register->printed_path() : std::nullopt;
  // Written by the trace's writer, from the rows as they are now: there
  // may be thousands of lines.
  TraceWriter::print_later([rows, left_out, path](std::string& out) {
    const std::size_t count = rows.rows->size() - (left_out ? 1 : 0);
    out += "DB dans DeleteCustomer : " + printed(path) + "\n";
    out += "Nombre Locataire : " + std::to_string(count) + "\n";
    for (const OverviewRows::Row& row : *rows.rows)
      if (!left_out || row->identity.key != *left_out)
        out += "Nom Compagnie: " + printed(row->record.CompanyName) + "\n";
  });
  std::vector<OverviewRows::Row> listed;
  listed.reserve(rows.rows->size());
  for (const OverviewRows::Row& row : *rows.rows)
    if (!left_out || row->identity.key != *left_out) listed.push_back(row);
  // A row kept stays chosen; one that went or changed is no longer.
  tenants.show(std::move(listed), list_customer);
}

void CustomerDeleteCustomer::follow(const OverviewSnapshot& rows) {
  if (!get_visible()) return;
  std::vector<OverviewRows::Row> listed(rows.rows->begin(), rows.rows->end());
  tenants.show(std::move(listed), list_customer);
  let_go_of_a_changed_choice();
  button_delete.set_sensitive(chosen_index() >= 0);
}

void CustomerDeleteCustomer::refresh_view_delete_customer() {
  pending_refresh.disconnect();
  RegisterResult read;
  const std::optional<OverviewSnapshot> rows = current_rows({}, read);
  if (!rows) return;
  show_rows(*rows);
  if (read.done()) let_go_of_a_changed_choice();
  button_delete.set_sensitive(chosen_index() >= 0);
  if (!read.done())
    report_failure("La liste des locataires n'a pas pu être lue.", read,
                   [this] { refresh_view_delete_customer(); });
}

void CustomerDeleteCustomer::remember_chosen() {
  const int index = chosen_index();
  if (index < 0) {
    chosen_row.reset();
    return;
  }
  const RowIdentity listed = tenants[static_cast<std::size_t>(index)].identity;
  if (chosen_row && chosen_row->key == listed.key) return;
  std::optional<TenantRow> now;
  chosen_row.reset();
  if (tenant_register && tenant_register->read_tenant(listed.key, now).done() && now)
    chosen_row = now->identity;
}

void CustomerDeleteCustomer::let_go_of_a_changed_choice() {
  const int index = chosen_index();
  if (index < 0 || !chosen_row || !tenant_register) return;
  std::optional<TenantRow> now;
  if (!tenant_register->read_tenant(chosen_row->key, now).done()) return;
  if (now && now->identity.version == chosen_row->version) return;
  list_customer.get_selection()->unselect_all();
}

void CustomerDeleteCustomer::show_delete_customer() {
  show_all();
  present();
}

void CustomerDeleteCustomer::on_row_activated(const Gtk::TreeModel::Path& path,
                                              Gtk::TreeViewColumn*) {
  index_selected = path.empty() ? -1 : path[0];
}

void CustomerDeleteCustomer::confirm(int index, const TenantRow& tenant) {
  if (!question) {
    // Modal, without a main loop of its own: the answer comes to
    // on_question_answer.
    question = std::make_unique<Gtk::MessageDialog>(*this, kQuestion, false, Gtk::MESSAGE_QUESTION,
                                                    Gtk::BUTTONS_NONE, true);
    question_cancel = question->add_button("_Annuler", Gtk::RESPONSE_CANCEL);
    Gtk::Button* remove = question->add_button("_Supprimer", kConfirmDelete);
    remove->get_style_context()->add_class("destructive-action");
    // Enter and Escape keep the tenant; only a deliberate "Supprimer" goes on.
    question->set_default_response(Gtk::RESPONSE_CANCEL);
    question->signal_response().connect(
        sigc::mem_fun(*this, &CustomerDeleteCustomer::on_question_answer));
    question->signal_delete_event().connect([](GdkEventAny*) { return true; });
  }
  const CustomerDataCustomer& record = tenant.record;
  question->set_secondary_text("Société : " + shown_or_unknown(record.CompanyName) +
                               "\nAdresse du bien loué : " +
                               shown_or_unknown(record.RentedPropertyAddress) +
                               "\nLoyer annuel H.T : " + shown_or_unknown(record.AnnualRentPreTax) +
                               "\n\nCette suppression ne peut pas être annulée.");
  asked = Asked{index, tenant.identity, record.CompanyName};
  question_cancel->grab_focus();
  question->present();
}

Gtk::MessageDialog* CustomerDeleteCustomer::question_shown() {
  return question && question->get_visible() ? question.get() : nullptr;
}

void CustomerDeleteCustomer::on_question_answer(int response) {
  question->hide();
  std::optional<Asked> answered = std::move(asked);
  asked.reset();
  if (response == kConfirmDelete && answered)
    delete_confirmed(answered->index, answered->row, answered->name);
}

void CustomerDeleteCustomer::tell_gone(std::int64_t key) {
  store_failure_dialog.report(
      "Le locataire n'a pas été supprimé.",
      "Ce locataire a été modifié ou supprimé ailleurs (dans une autre fenêtre de Velmora "
      "ou par un autre programme) depuis l'affichage de la liste. Rien n'a été supprimé. La "
      "liste montre maintenant le registre tel qu'il est.");
  RegisterResult read;
  if (const auto rows = current_rows({key}, read)) show_rows(*rows);
  let_go_of_a_changed_choice();
  button_delete.set_sensitive(chosen_index() >= 0);
}

void CustomerDeleteCustomer::on_button_delete_clicked() {
  const int index = chosen_index();
  if (question_shown()) return;  // already asked: one answer
  if (index < 0) {
    g_print("Aucun locataire choisi : rien n'est supprime\n");
    return;
  }
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  index_selected = index;
  // The question names the tenant as the register holds it now, and the
  // deletion acts on that row as it was named, or not at all.
  std::optional<TenantRow> now;
  const RegisterResult read =
      shared->read_tenant(tenants[static_cast<std::size_t>(index)].identity.key, now);
  if (!read.done()) {
    report_failure("Le locataire n'a pas été supprimé.", read, [this] { button_delete.clicked(); });
    return;
  }
  if (!now) {
    tell_gone(tenants[static_cast<std::size_t>(index)].identity.key);
    return;
  }
  confirm(index, *now);
}

void CustomerDeleteCustomer::delete_confirmed(int index, const RowIdentity& row, const Text& name) {
  TenantRegister* shared = reachable_register(G_STRFUNC);
  if (!shared) return;
  g_print("Suppresionn du Locataire numero : %d %s\n", index, text_or_null(name));
  const RegisterResult deleted = shared->delete_tenant(row, name);
  switch (deleted.outcome) {
    case RegisterOutcome::done:
      if (overview_rows) {
        // The list as it is now, without the tenant deleted, then the
        // overview follows (and the list with it).
        show_rows(overview_rows(), row.key);
        if (bring_up_to_date) bring_up_to_date({row.key});
      } else {
        RegisterResult read;
        if (const auto rows = current_rows({row.key}, read)) show_rows(*rows);
      }
      button_delete.set_sensitive(chosen_index() >= 0);
      break;
    case RegisterOutcome::conflict:
      tell_gone(row.key);
      break;
    default:
      // Trying again deletes the tenant confirmed, without asking again.
      report_failure("Le locataire n'a pas été supprimé.", deleted,
                     [this, index, row, name] { delete_confirmed(index, row, name); });
      break;
  }
}

void CustomerDeleteCustomer::on_button_cancel_clicked() { hide(); }
