#include "windows/month_invoices_window.h"
#include "register/register_wait.h"

#include "billing/billing_type.h"
#include "billing/display_text.h"
#include "einvoice/einvoice_batch.h"
#include "einvoice/einvoice_files.h"
#include "invoices/invoice_page.h"
#include "invoices/atomic_file.h"
#include "invoices/invoice_pdf.h"
#include "invoices/invoice_text.h"
#include "invoices/journal_csv.h"
#include "shell/screen_fit.h"
#include "shell/background_job.h"
#include "shell/save_destination.h"
#include "shell/window_keys.h"

#include <glibmm/main.h>
#include <sigc++/adaptors/track_obj.h>
#include <glibmm/miscutils.h>
#include <gtkmm/box.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/frame.h>
#include <gtkmm/pagesetup.h>
#include <gtkmm/paned.h>
#include <gtkmm/papersize.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <memory>

namespace {

// Another program may have written bytes a widget cannot show.
Glib::ustring shown(const std::string& text) { return displayable(text); }

std::string numbers_text(const std::vector<std::string>& numbers) {
  if (numbers.empty()) return "aucune nouvelle, toutes réimprimées à l'identique";
  if (numbers.size() == 1) return "1 numérotée maintenant : " + numbers.front();
  // One transaction numbers them one after the other.
  return std::to_string(numbers.size()) + " numérotées maintenant : " + numbers.front() + " à " +
         numbers.back();
}

std::string invoices_count(std::size_t n) {
  return std::to_string(n) + (n > 1 ? " factures" : " facture");
}

constexpr const char* kIssuedAnyway =
    "Les factures sont émises et gardées dans le journal du registre : enregistrées ou "
    "imprimées de nouveau, elles sortiront à l'identique, sous les mêmes numéros.";

}  // namespace

MonthInvoicesWindow::InvoiceColumns::InvoiceColumns() {
  add(tenant);
  add(period);
  add(pre_tax);
  add(vat);
  add(with_tax);
  add(number);
  add(index);
}

MonthInvoicesWindow::LeftOutColumns::LeftOutColumns() {
  add(tenant);
  add(reason);
}

MonthInvoicesWindow::MonthInvoicesWindow()
    : button_save_pdf("Enregistrer en PDF…"),
      button_save_einvoices("Enregistrer les factures électroniques…"),
      button_print("Imprimer…"),
      button_export_journal("Exporter le journal…"),
      button_bill_days("Facturer les jours non facturés"),
      button_close("Fermer"),
      problem_dialog(*this) {
  set_title("Factures du mois");
  fit_default_size(*this, 1220, 760);
  g_signal_connect(gobj(), "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  hide_on_escape(*this);
  last_folder = Glib::get_current_dir();

  const CalendarDate now = local_today();
  month_chooser.set_month(now.month, now.year);
  list.month = now.month;
  list.year = now.year;

  invoice_store = Gtk::ListStore::create(invoice_columns);
  left_out_store = Gtk::ListStore::create(left_out_columns);
  build_layout();

  month_chooser.signal_chosen.connect(sigc::mem_fun(*this, &MonthInvoicesWindow::on_month_chosen));
  view_invoices.get_selection()->signal_changed().connect(
      sigc::mem_fun(*this, &MonthInvoicesWindow::on_selection_changed));
  page_view.signal_draw().connect(sigc::mem_fun(*this, &MonthInvoicesWindow::on_draw_page));
  button_save_pdf.signal_clicked().connect(
      sigc::mem_fun(*this, &MonthInvoicesWindow::on_save_pdf_clicked));
  button_save_einvoices.signal_clicked().connect(
      sigc::mem_fun(*this, &MonthInvoicesWindow::on_save_einvoices_clicked));
  button_print.signal_clicked().connect(sigc::mem_fun(*this, &MonthInvoicesWindow::on_print_clicked));
  button_bill_days.signal_clicked().connect([this] { bill_uncovered_days(); });
  button_export_journal.signal_clicked().connect(
      sigc::mem_fun(*this, &MonthInvoicesWindow::on_export_journal_clicked));
  button_close.signal_clicked().connect([this] { hide(); });
  // Closed while a save runs: the save stops, its file not kept.
  signal_hide().connect([this] { job_row.cancel(); });
}

MonthInvoicesWindow::~MonthInvoicesWindow() {
  pending_reload.disconnect();
  pending_print.disconnect();
  register_changed.disconnect();
}

void MonthInvoicesWindow::build_layout() {
  // Fixed columns and rows of one height: thousands of rows are listed
  // without measuring each one.
  const auto add_column = [this](const char* title, Gtk::TreeModelColumn<Glib::ustring>& column,
                                 int width, bool right) {
    const int at = view_invoices.append_column(title, column) - 1;
    Gtk::TreeViewColumn* added = view_invoices.get_column(at);
    added->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    added->set_fixed_width(width);
    added->set_resizable(true);
    auto* cell = static_cast<Gtk::CellRendererText*>(added->get_first_cell());
    if (right) {
      cell->set_alignment(1.0, 0.5);
      added->set_alignment(1.0);
    } else {
      cell->property_ellipsize() = Pango::ELLIPSIZE_END;
    }
    return added;
  };
  // The tenant takes what the others leave: every number stays in view.
  add_column("Locataire", invoice_columns.tenant, 140, false)->set_expand(true);
  add_column("Période", invoice_columns.period, 205, false);
  add_column("HT", invoice_columns.pre_tax, 95, true);
  add_column("TVA", invoice_columns.vat, 85, true);
  add_column("TTC", invoice_columns.with_tax, 95, true);
  add_column("N°", invoice_columns.number, 85, false);
  view_invoices.set_tooltip_column(0);
  view_invoices.set_fixed_height_mode(true);
  view_invoices.set_model(invoice_store);

  view_left_out.append_column("Locataire", left_out_columns.tenant);
  view_left_out.append_column("Raison", left_out_columns.reason);
  if (auto* reason = dynamic_cast<Gtk::CellRendererText*>(view_left_out.get_column_cell_renderer(1))) {
    reason->property_wrap_mode() = Pango::WRAP_WORD_CHAR;
    reason->property_wrap_width() = 480;
  }
  view_left_out.set_model(left_out_store);

  auto* invoices_scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  invoices_scrolled->add(view_invoices);
  invoices_scrolled->set_vexpand(true);
  auto* left_out_scrolled = Gtk::make_managed<Gtk::ScrolledWindow>();
  left_out_scrolled->add(view_left_out);
  left_out_scrolled->set_min_content_height(60);
  left_out_scrolled->set_max_content_height(180);
  left_out_scrolled->set_propagate_natural_height(true);

  label_totals.set_halign(Gtk::ALIGN_START);
  label_totals.set_selectable(true);
  label_left_out.set_halign(Gtk::ALIGN_START);
  label_left_out.set_line_wrap(true);
  label_left_out.set_xalign(0);
  label_totals.set_line_wrap(true);
  label_totals.set_xalign(0);
  auto* lists = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  lists->pack_start(*invoices_scrolled, true, true, 0);
  lists->pack_start(label_totals, false, false, 0);
  lists->pack_start(label_left_out, false, false, 0);
  lists->pack_start(*left_out_scrolled, false, false, 0);

  // The page is drawn to the size it is given: on a small screen it is
  // smaller, not cut off.
  page_view.set_size_request(120, 170);
  auto* page_frame = Gtk::make_managed<Gtk::Frame>();
  page_frame->add(page_view);
  auto* panes = Gtk::make_managed<Gtk::Paned>(Gtk::ORIENTATION_HORIZONTAL);
  panes->pack1(*lists, true, false);
  panes->pack2(*page_frame, false, true);

  label_notice.set_halign(Gtk::ALIGN_START);
  label_notice.set_line_wrap(true);
  label_notice.set_selectable(true);

  // Each button as wide as its label, on two rows, so that they fit a
  // small screen at any scale.
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  for (const auto& row : {std::vector<Gtk::Button*>{&button_save_pdf, &button_save_einvoices},
                          std::vector<Gtk::Button*>{&button_bill_days, &button_print, &button_export_journal,
                                                    &button_close}}) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    line->set_halign(Gtk::ALIGN_END);
    for (Gtk::Button* button : row) line->pack_start(*button, false, false, 0);
    buttons->pack_start(*line, false, false, 0);
  }
  // The notice takes room only when it says something.
  label_notice.set_no_show_all(true);
  label_notice.property_label().signal_changed().connect(
      [this] { label_notice.set_visible(!label_notice.get_text().empty()); });

  auto* layout = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  layout->set_border_width(8);
  layout->pack_start(month_chooser, false, false, 0);
  layout->pack_start(*panes, true, true, 0);
  layout->pack_start(label_notice, false, false, 0);
  layout->pack_start(job_row, false, false, 0);
  layout->pack_start(*buttons, false, false, 0);
  add(*layout);
  layout->show_all();
}

void MonthInvoicesWindow::set_register(TenantRegister& shared) {
  register_changed.disconnect();
  tenant_register = &shared;
  ++register_generation;
  register_changed = shared.signal_changed.connect(
      sigc::mem_fun(*this, &MonthInvoicesWindow::on_register_changed));
  if (get_visible()) reload(selected_key());
}

void MonthInvoicesWindow::on_register_changed(const RegisterChange&) {
  // A tenant, the company or the journal: each can change the list. A
  // hidden window reads the month afresh when shown.
  if (!get_visible() || pending_reload.connected()) return;
  pending_reload = Glib::signal_idle().connect([this] {
    // Not while a register call waits: once it is over.
    if (RegisterWait::under_way()) {
      sigc::slot<void()> later = sigc::track_obj([this] { reload(selected_key()); }, *this);
      RegisterWait::when_over([later] { later(); });
    } else {
      reload(selected_key());
    }
    return false;
  });
}

void MonthInvoicesWindow::show_month(int month, int year, const std::string& tenant_key) {
  month_chooser.set_month(month, year);
  reload(tenant_key);
  present();
}

void MonthInvoicesWindow::show_and_print() {
  const CalendarDate now = today();
  show_month(now.month, now.year);
  // Once the window is drawn: the dialog opens over the list.
  pending_print.disconnect();
  pending_print = Glib::signal_idle().connect([this] {
    on_print_clicked();
    return false;
  });
}

int MonthInvoicesWindow::chosen_month() const { return month_chooser.month(); }

int MonthInvoicesWindow::chosen_year() const { return month_chooser.year(); }

void MonthInvoicesWindow::on_month_chosen() {
  if (filling) return;
  reload(selected_key());
}

std::string MonthInvoicesWindow::selected_key() {
  auto selected = view_invoices.get_selection()->get_selected();
  if (!selected) return {};
  const int index = (*selected)[invoice_columns.index];
  if (index < 0 || static_cast<std::size_t>(index) >= list.invoices.size()) return {};
  return list.invoices[index].tenant_key;
}

void MonthInvoicesWindow::reload(const std::string& keep) {
  pending_reload.disconnect();
  if (!tenant_register) {
    g_critical("%s: no register was handed to this window", G_STRFUNC);
    return;
  }
  MonthInvoices next;
  const RegisterResult read =
      read_month_invoices(*tenant_register, chosen_month(), chosen_year(), today(), next);
  if (!read.done()) {
    // Nothing listed rather than another month's invoices, or stale ones.
    list = MonthInvoices{};
    list.month = chosen_month();
    list.year = chosen_year();
    fill_lists();
    label_totals.set_text(shown("Le registre n'a pas pu être lu : " + read.reason));
    problem_dialog.report("Les factures du mois n'ont pas pu être lues.", read.reason,
                          read.can_retry() ? std::function<void()>([this, keep] { reload(keep); })
                                           : nullptr);
    return;
  }
  list = std::move(next);
  fill_lists();
  int at = keep.empty() ? -1 : list.index_of(keep);
  if (at < 0 && !list.invoices.empty()) at = 0;
  if (at >= 0) {
    const Gtk::TreePath path(std::to_string(at));
    view_invoices.get_selection()->select(path);
    if (get_realized()) view_invoices.scroll_to_row(path);
  }
  on_selection_changed();
}

void MonthInvoicesWindow::fill_lists() {
  filling = true;
  // Detached while filled: the view does not follow each row added.
  view_invoices.unset_model();
  invoice_store->clear();
  for (std::size_t i = 0; i < list.invoices.size(); ++i) {
    const MonthInvoice& invoice = list.invoices[i];
    Gtk::TreeModel::Row row = *invoice_store->append();
    row[invoice_columns.tenant] = shown(invoice.tenant_name);
    row[invoice_columns.period] = shown(invoice.period_text);
    row[invoice_columns.pre_tax] = format_amount(invoice.pre_tax);
    row[invoice_columns.vat] = format_amount(invoice.vat);
    row[invoice_columns.with_tax] = format_amount(invoice.with_tax);
    row[invoice_columns.number] = invoice.listed_number();
    row[invoice_columns.index] = static_cast<int>(i);
  }
  view_invoices.set_model(invoice_store);

  view_left_out.unset_model();
  left_out_store->clear();
  for (const LeftOutTenant& tenant : list.left_out) {
    Gtk::TreeModel::Row row = *left_out_store->append();
    row[left_out_columns.tenant] = shown(tenant.tenant_name);
    row[left_out_columns.reason] = shown(tenant.reason);
  }
  for (const MonthInvoice& invoice : list.invoices) {
    if (invoice.note.empty()) continue;
    Gtk::TreeModel::Row row = *left_out_store->append();
    row[left_out_columns.tenant] = shown(invoice.tenant_name);
    row[left_out_columns.reason] = shown(invoice.number_text() + " " + invoice.note);
  }
  if (list.month == einvoices_refused_month && list.year == einvoices_refused_year) {
    for (const auto& [tenant, why] : einvoices_refused) {
      Gtk::TreeModel::Row row = *left_out_store->append();
      row[left_out_columns.tenant] = shown(tenant);
      row[left_out_columns.reason] = shown(why);
    }
  }
  view_left_out.set_model(left_out_store);

  label_totals.set_text(shown(list.totals_text()));
  std::string left = "Sans facture en " + list.title() + " : ";
  left += std::to_string(list.left_out.size()) +
          (list.left_out.size() > 1 ? " locataires écartés" : " locataire écarté");
  left += ", " + std::to_string(list.not_billed) + " non facturé" +
          (list.not_billed > 1 ? "s" : "") + " ce mois-ci";
  label_left_out.set_text(left);
  // A save's outcome stays in view while its month is read again (after a
  // change made elsewhere meanwhile); a refusal follows the list.
  const auto refusal = list.issue_refusal();
  const bool same_month = list.month == listed_month && list.year == listed_year;
  if (refusal)
    label_notice.set_text(shown(*refusal));
  else if (!same_month || label_notice.get_text() == refusal_shown)
    label_notice.set_text("");
  refusal_shown = refusal ? shown(*refusal) : Glib::ustring();
  listed_month = list.month;
  listed_year = list.year;
  const bool any = !list.invoices.empty() && !job_row.running();
  button_save_pdf.set_sensitive(any);
  button_save_einvoices.set_sensitive(any);
  button_print.set_sensitive(any);
  button_bill_days.set_sensitive(!list.uncovered.empty());
  filling = false;
}

bool MonthInvoicesWindow::bill_uncovered_days() {
  if (!tenant_register) return false;
  const MonthIssue issue = issue_uncovered_days(*tenant_register, chosen_month(), chosen_year(), today());
  if (!issue.result.done()) {
    problem_dialog.report("Les jours non facturés n'ont pas été facturés.",
                          issue.result.reason + ". Aucune facture n'a été numérotée.",
                          issue.result.can_retry() ? std::function<void()>([this] { bill_uncovered_days(); })
                                                   : nullptr);
    return false;
  }
  if (issue.refusal) {
    problem_dialog.report("Les jours non facturés n'ont pas été facturés.", *issue.refusal);
    return false;
  }
  reload(selected_key());
  label_notice.set_text(shown(invoices_count(issue.invoices.size()) +
                              (issue.invoices.size() > 1 ? " émises" : " émise") + " pour les jours non facturés (" +
                              numbers_text(issue.numbered) + ") : elles se réimpriment avec le mois de leur période."));
  g_print("Jours non facturés facturés : %s\n", numbers_text(issue.numbered).c_str());
  return true;
}

void MonthInvoicesWindow::on_selection_changed() {
  if (filling) return;
  page.reset();
  page_error.clear();
  auto selected = view_invoices.get_selection()->get_selected();
  if (selected) {
    const int index = (*selected)[invoice_columns.index];
    if (index >= 0 && static_cast<std::size_t>(index) < list.invoices.size()) {
      Invoice invoice;
      if (list.invoices[index].page(invoice, page_error))
        page = std::move(invoice);
    }
  }
  page_view.queue_draw();
}

bool MonthInvoicesWindow::on_draw_page(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = page_view.get_allocated_width();
  const double height = page_view.get_allocated_height();
  cr->set_source_rgb(0.82, 0.82, 0.82);
  cr->paint();
  if (!page) {
    const std::string why = !page_error.empty()        ? page_error
                            : list.invoices.empty()    ? list.totals_text()
                                                       : std::string("Aucune facture choisie");
    auto layout = page_view.create_pango_layout(shown(why));
    layout->set_width(static_cast<int>(std::max(10.0, width - 40) * Pango::SCALE));
    layout->set_wrap(Pango::WRAP_WORD_CHAR);
    layout->set_alignment(Pango::ALIGN_CENTER);
    cr->set_source_rgb(0.2, 0.2, 0.2);
    cr->move_to(20, height / 3);
    layout->show_in_cairo_context(cr);
    return true;
  }
  // The whole page, scaled to fit, drawn as the PDF and the printer draw it.
  constexpr double kMargin = 10;
  const double scale = std::min((width - 2 * kMargin) / invoice_page::kWidth,
                                (height - 2 * kMargin) / invoice_page::kHeight);
  if (scale <= 0) return true;
  cr->save();
  cr->translate(std::floor((width - invoice_page::kWidth * scale) / 2),
                std::floor((height - invoice_page::kHeight * scale) / 2));
  cr->set_source_rgb(1, 1, 1);
  cr->rectangle(0, 0, invoice_page::kWidth * scale, invoice_page::kHeight * scale);
  cr->fill();
  draw_invoice_page(cr->cobj(), *page, scale);
  cr->restore();
  return true;
}

bool MonthInvoicesWindow::can_issue_or_tell() {
  if (list.invoices.empty()) {
    problem_dialog.report("Aucune facture pour " + list.title() + ".",
                          "Aucun locataire n'a de période qui commence ce mois-ci.");
    return false;
  }
  if (auto refusal = list.issue_refusal()) {
    problem_dialog.report("Les factures n'ont pas été émises.", *refusal);
    return false;
  }
  return true;
}

void MonthInvoicesWindow::ask_file(const std::string& title, const std::string& name,
                                   const std::string& pattern, const std::string& pattern_name,
                                   std::function<void(const std::string&)> chosen) {
  // Not run in a loop of its own: the window and a screen reader keep
  // talking to the program while the dialog is open.
  file_dialog = std::make_unique<Gtk::FileChooserDialog>(*this, title, Gtk::FILE_CHOOSER_ACTION_SAVE);
  Gtk::FileChooserDialog& chooser = *file_dialog;
  chooser.set_modal(true);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_current_folder(last_folder);
  chooser.set_current_name(name);
  auto filter = Gtk::FileFilter::create();
  filter->set_name(pattern_name);
  filter->add_pattern(pattern);
  chooser.add_filter(filter);
  chooser.signal_response().connect([this, chosen](int response) {
    const std::string path = response == Gtk::RESPONSE_ACCEPT ? file_dialog->get_filename() : "";
    file_dialog->hide();
    forget_file_dialog();
    if (response != Gtk::RESPONSE_ACCEPT) return;
    if (path.empty()) {
      problem_dialog.report("Rien n'a été enregistré.",
                            "L'emplacement choisi n'est pas sur un disque de cet ordinateur.");
      return;
    }
    last_folder = Glib::path_get_dirname(path);
    chosen(path);
  });
  chooser.present();
}

void MonthInvoicesWindow::on_save_pdf_clicked() {
  if (!can_issue_or_tell()) return;
  ask_file("Enregistrer les factures de " + list.title() + " en PDF",
           month_pdf_name(list.month, list.year), "*.pdf", "Documents PDF",
           [this](const std::string& path) { save_pdf(path); });
}

namespace {

// A month's save from the click to its end: the month read on the main
// loop, what to issue worked out off it, the one transaction on it, then
// the files made off it again.
struct MonthSave {
  bool einvoices = false;
  std::string target, title;  // the PDF's path or the e-invoices' folder
  int year = 0;
  int register_generation = 0;  // the register read, which alone is issued
  MonthInvoices list;
  std::vector<JournalRequest> requests;
  std::vector<JournalEntry> entries;
  MonthIssue issue;
  // The PDF.
  std::unique_ptr<AtomicFile> file;
  bool written = false;
  std::string error;
  // The e-invoices: their tenants as each names them, the files' batch.
  std::function<EInvoiceBuyer(const Invoice&)> buyer_of;
  std::optional<std::string> held_register;
  std::shared_ptr<EInvoiceBatch> batch;
  // The month's credit notes that could not be read back, and why.
  std::vector<std::pair<std::string, std::string>> refused;

  const char* nothing_done() const {
    return einvoices ? ". Aucune facture n'a été numérotée ni écrite."
                     : ". Aucune facture n'a été numérotée et le PDF n'a pas été écrit.";
  }
  const char* doing() const { return einvoices ? "Écriture des factures électroniques" : "Enregistrement du PDF"; }
  const char* cancelled_line() const {
    return einvoices ? "Factures électroniques annulées : %s (%s), aucun fichier écrit\n"
                     : "PDF annulé : %s (%s), aucun fichier écrit\n";
  }
};

}  // namespace

bool MonthInvoicesWindow::save_pdf(const std::string& chosen) {
  if (!tenant_register || job_row.running()) return false;  // one save at a time
  // Refused before anything is issued: no number is used for nothing.
  const SaveDestination to(chosen, ".pdf", tenant_register->register_file());
  if (to.refusal()) {
    problem_dialog.report("Le PDF n'a pas été enregistré.", *to.refusal());
    return false;
  }
  auto save = std::make_shared<MonthSave>();
  save->target = to.path();
  return begin_month_save(save);
}

bool MonthInvoicesWindow::begin_month_save(const std::shared_ptr<void>& state) {
  auto save = std::static_pointer_cast<MonthSave>(state);
  const CalendarDate day = today();
  save->year = day.year;
  const RegisterResult read =
      read_month_invoices(*tenant_register, chosen_month(), chosen_year(), day, save->list);
  const std::string target = save->target;
  const bool einvoices = save->einvoices;
  const auto again = [this, target, einvoices] { einvoices ? save_einvoices(target) : save_pdf(target); };
  if (!read.done()) {
    problem_dialog.report("Les factures n'ont pas été émises.", read.reason + save->nothing_done(),
                          read.can_retry() ? std::function<void()>(again) : nullptr);
    return false;
  }
  if (auto refusal = month_issue_refusal(save->list)) {
    problem_dialog.report("Les factures n'ont pas été émises.", *refusal);
    reload(selected_key());
    return false;
  }
  save->title = save->list.title();
  save->register_generation = register_generation;
  label_notice.set_text("");
  job_row.start(
      save->doing(),
      [save](BackgroundJob::Control& control) {
        save->requests = month_requests(save->list);
        return !control.cancelled();
      },
      [this, save, again](bool cancelled) {
        // Another register opened meanwhile: the month read is not its own.
        if (cancelled || save->register_generation != register_generation) {
          show_job(false);
          label_notice.set_text(shown(std::string(save->doing()) + (save->einvoices ? " annulée" : " annulé") +
                                      " : aucune facture émise, aucun fichier écrit."));
          g_print(save->cancelled_line(), save->target.c_str(), save->title.c_str());
          return;
        }
        // Issued here, in one short transaction; then written.
        save->issue.result = tenant_register->issue_invoices(save->year, save->requests, save->entries);
        if (!save->issue.result.done()) {
          show_job(false);
          problem_dialog.report("Les factures n'ont pas été émises.", save->issue.result.reason + save->nothing_done(),
                                save->issue.result.can_retry() ? std::function<void()>(again) : nullptr);
          return;
        }
        // The numbers shown at the next turn of the loop: the window
        // answers between the two.
        reload_soon();
        if (save->einvoices)
          write_einvoices_of(save);
        else
          draw_pdf_of(save);
      });
  show_job(true);
  job_row.tell(save->doing(), 0, save->list.invoices.size());
  return true;
}

void MonthInvoicesWindow::draw_pdf_of(const std::shared_ptr<void>& state) {
  auto save = std::static_pointer_cast<MonthSave>(state);
  // The file is made here, so that a folder that cannot take it is told at
  // once.
  save->file = std::make_unique<AtomicFile>(save->target, 0666);
  if (!save->file->ok()) {
    show_job(false);
    std::string error;
    write_pages_pdf(*save->file, save->requests.size(), nullptr, "aucune facture", error, nullptr);
    problem_dialog.report("Le PDF n'a pas été enregistré.", error + ".\n\n" + kIssuedAnyway);
    label_notice.set_text(shown("PDF non enregistré. " + invoices_count(save->requests.size()) + " émises."));
    return;
  }
  job_row.start(
      "Enregistrement du PDF",
      [save](BackgroundJob::Control& control) {
        month_issued(save->list, save->requests.size(), save->entries, save->issue);
        if (!save->issue.done()) return true;
        const std::size_t total = save->issue.invoices.size();
        save->written = write_pages_pdf(
            *save->file, total,
            [&save](std::size_t i) { return invoice_page::page_model(save->issue.invoices[i]); },
            "aucune facture", save->error, [&control, total](std::size_t drawn) {
              control.progress(drawn, total);
              return !control.cancelled();
            });
        return save->written || !control.cancelled();
      },
      [this, save](bool cancelled) {
        show_job(false);
        save->file.reset();
        const MonthIssue& issue = save->issue;
        if (!issue.done()) {
          problem_dialog.report("Les factures n'ont pas été émises.",
                                issue.refusal ? *issue.refusal : issue.result.reason + ".");
          return;
        }
        const std::size_t count = issue.invoices.size();
        if (cancelled) {
          label_notice.set_text(shown("Enregistrement du PDF annulé : aucun fichier écrit. " +
                                      invoices_count(count) + " émises (" + numbers_text(issue.numbered) + ")."));
          g_print(save->cancelled_line(), save->target.c_str(), save->title.c_str());
          return;
        }
        if (!save->written) {
          problem_dialog.report("Le PDF n'a pas été enregistré.", save->error + ".\n\n" + kIssuedAnyway);
          label_notice.set_text(shown("PDF non enregistré. " + invoices_count(count) + " émises (" +
                                      numbers_text(issue.numbered) + ")."));
          return;
        }
        label_notice.set_text(shown(invoices_count(count) + " enregistrées dans « " + shortened(save->target) +
                                    " » (" + numbers_text(issue.numbered) + ")."));
        g_print("PDF enregistré : %s (%s, %d factures, %d numérotées)\n", save->target.c_str(),
                save->title.c_str(), static_cast<int>(count), static_cast<int>(issue.numbered.size()));
      });
}

void MonthInvoicesWindow::forget_file_dialog() {
  // Destroyed once its answer is handled, not from its own handler: a
  // dialog kept hidden goes on watching its folder, where the save writes.
  Glib::signal_idle().connect_once(
      sigc::track_obj([this, dialog = file_dialog.get()] {
        if (file_dialog.get() == dialog) file_dialog.reset();
      }, *this));
}

void MonthInvoicesWindow::reload_soon() {
  pending_reload.disconnect();
  // Before a save's end, which comes at this priority too.
  pending_reload = Glib::signal_idle().connect(
      [this] {
        reload(selected_key());
        return false;
      },
      Glib::PRIORITY_DEFAULT);
}

void MonthInvoicesWindow::show_job(bool running) {
  const bool can_start = !running && !list.invoices.empty();
  for (Gtk::Button* starts : {&button_save_pdf, &button_save_einvoices, &button_print})
    starts->set_sensitive(can_start);
  // The year's journal needs no invoice this month, only the row free.
  button_export_journal.set_sensitive(!running);
}

void MonthInvoicesWindow::on_save_einvoices_clicked() {
  if (!can_issue_or_tell()) return;
  file_dialog = std::make_unique<Gtk::FileChooserDialog>(
      *this, "Dossier des factures électroniques de " + list.title(), Gtk::FILE_CHOOSER_ACTION_SELECT_FOLDER);
  Gtk::FileChooserDialog& chooser = *file_dialog;
  chooser.set_modal(true);
  chooser.add_button("_Annuler", Gtk::RESPONSE_CANCEL);
  chooser.add_button("_Enregistrer", Gtk::RESPONSE_ACCEPT);
  chooser.set_default_response(Gtk::RESPONSE_ACCEPT);
  chooser.set_current_folder(last_folder);
  chooser.signal_response().connect([this](int response) {
    const std::string folder = response == Gtk::RESPONSE_ACCEPT ? file_dialog->get_filename() : "";
    file_dialog->hide();
    forget_file_dialog();
    if (response != Gtk::RESPONSE_ACCEPT) return;
    if (folder.empty()) {
      problem_dialog.report("Rien n'a été enregistré.",
                            "L'emplacement choisi n'est pas sur un disque de cet ordinateur.");
      return;
    }
    last_folder = folder;
    save_einvoices(folder);
  });
  chooser.present();
}

bool MonthInvoicesWindow::save_einvoices(const std::string& folder) {
  if (!tenant_register || job_row.running()) return false;  // one save at a time
  auto save = std::make_shared<MonthSave>();
  save->einvoices = true;
  save->target = folder;
  save->buyer_of = buyer_of;
  save->held_register = tenant_register->register_file();
  CompanyFields company;
  bool company_exists = false;
  einvoices_required = !tenant_register->read_company(company, company_exists).done() ||
                       einvoice_required(company_for_invoices(company, company_exists));
  if (!begin_month_save(save)) return false;
  einvoices_month = save->title;
  einvoices_refused.clear();
  einvoices_refused_month = save->list.month;
  einvoices_refused_year = save->list.year;
  return true;
}

void MonthInvoicesWindow::write_einvoices_of(const std::shared_ptr<void>& state) {
  auto save = std::static_pointer_cast<MonthSave>(state);
  einvoice_batch = std::make_shared<EInvoiceBatch>(save->target, std::vector<EInvoiceRequest>{}, save->held_register);
  // Checked and written on a thread of its own, one file at a time; a
  // writing stopped midway takes back the files it made.
  job_row.start(
      "Écriture des factures électroniques",
      [save](BackgroundJob::Control& control) {
        month_issued(save->list, save->requests.size(), save->entries, save->issue);
        if (!save->issue.done()) return true;
        std::vector<EInvoiceRequest> requests;
        for (const Invoice& invoice : save->issue.invoices) requests.push_back({invoice, save->buyer_of(invoice)});
        // The month's credit notes get their own files, as their invoices do.
        for (const JournalEntry& note : save->list.credit_notes) {
          Invoice printed;
          std::string error;
          if (invoice_from_journal(note, printed, error))
            requests.push_back({printed, save->buyer_of(printed)});
          else
            save->refused.emplace_back(note.company_name, "avoir n° " + note.number + " : " + error);
        }
        save->batch = std::make_shared<EInvoiceBatch>(save->target, std::move(requests), save->held_register);
        while (!save->batch->step(0)) {
          control.progress(save->batch->handled(), save->batch->total());
          if (control.cancelled()) {
            save->batch->discard();
            return false;
          }
        }
        return true;
      },
      [this, save](bool cancelled) {
        if (!save->issue.done()) {
          show_job(false);
          einvoice_batch.reset();
          problem_dialog.report("Les factures n'ont pas été émises.",
                                save->issue.refusal ? *save->issue.refusal : save->issue.result.reason + ".");
          return;
        }
        einvoice_batch = save->batch;
        einvoices_refused.insert(einvoices_refused.end(), save->refused.begin(), save->refused.end());
        on_einvoices_written(cancelled);
      });
}

void MonthInvoicesWindow::on_einvoices_written(bool cancelled) {
  show_job(false);
  const std::shared_ptr<EInvoiceBatch> batch = std::move(einvoice_batch);
  if (cancelled) {
    label_notice.set_text(shown("Écriture des factures électroniques annulée : aucun fichier écrit. " +
                                invoices_count(batch->total()) + " émises."));
    g_print("Factures électroniques annulées : %s (%s), aucun fichier écrit\n", batch->folder().c_str(),
            einvoices_month.c_str());
    return;
  }
  const std::vector<EInvoiceOutcome>& outcomes = batch->outcomes();
  for (const EInvoiceOutcome& outcome : outcomes)
    if (!outcome.written())
      einvoices_refused.emplace_back(outcome.company,
                                     "facture électronique " + outcome.number + " non écrite : " + outcome.reason());
  reload(selected_key());
  const std::vector<std::string> refusals = einvoice_refusals(outcomes);
  label_notice.set_text(shown(einvoice_summary(outcomes, shortened(batch->folder()), einvoices_required)));
  g_print("Factures électroniques enregistrées : %s (%s, %d écrites, %d non écrites)\n",
          batch->folder().c_str(), einvoices_month.c_str(),
          static_cast<int>(outcomes.size() - refusals.size()), static_cast<int>(refusals.size()));
  for (const std::string& line : refusals) g_print("Facture électronique non écrite : %s\n", line.c_str());
  if (refusals.empty()) return;
  // A few in the dialog; every one in the window's list.
  constexpr std::size_t kShown = 5;
  std::string listed;
  for (std::size_t i = 0; i < refusals.size() && i < kShown; ++i) listed += (i ? "\n" : "") + refusals[i];
  if (refusals.size() > kShown)
    listed += "\n(et " + std::to_string(refusals.size() - kShown) + " autres, listées dans la fenêtre)";
  problem_dialog.report(
      "Ces factures électroniques n'ont pas été écrites.",
      listed + "\n\nUne facture électronique invalide serait refusée par la plateforme : complétez ce "
               "qui manque, puis enregistrez-les de nouveau. Les autres sont écrites.\n\n" + kIssuedAnyway);
}

void MonthInvoicesWindow::on_print_clicked() {
  if (!can_issue_or_tell()) return;
  print(Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG);
}

namespace {

// What one print operation keeps from its start to its end.
struct PrintJob {
  TenantRegister* shared = nullptr;
  Gtk::PrintOperationAction action = Gtk::PRINT_OPERATION_ACTION_PRINT_DIALOG;
  std::string export_path;
  int month = 0, year = 0;
  CalendarDate day;
  MonthIssue issue;
  bool issued = false;
  bool finished = false;
  cairo_t* cr = nullptr;
  std::unique_ptr<InvoicePainter> painter;
  ~PrintJob() {
    painter.reset();
    if (cr) cairo_destroy(cr);
  }
};

}  // namespace

bool MonthInvoicesWindow::print(Gtk::PrintOperationAction action, const std::string& export_path) {
  if (!tenant_register) return false;
  if (printing) return false;  // one print at a time: its dialog is on screen
  auto job = std::make_shared<PrintJob>();
  job->shared = tenant_register;
  job->action = action;
  job->export_path = export_path;
  job->month = chosen_month();
  job->year = chosen_year();
  job->day = today();

  auto operation = Gtk::PrintOperation::create();
  const std::string name = month_pdf_name(job->month, job->year);
  operation->set_job_name(name.substr(0, name.size() - 4));
  // Points, from the paper's corner: the page keeps its own margins.
  operation->set_unit(Gtk::UNIT_POINTS);
  operation->set_use_full_page(true);
  auto setup = Gtk::PageSetup::create();
  setup->set_paper_size(Gtk::PaperSize(Gtk::PAPER_NAME_A4));
  setup->set_orientation(Gtk::PAGE_ORIENTATION_PORTRAIT);
  operation->set_default_page_setup(setup);
  if (print_settings) operation->set_print_settings(print_settings);
  operation->set_n_pages(std::max<int>(1, static_cast<int>(list.invoices.size())));
  if (!export_path.empty()) operation->set_export_filename(export_path);
  // The dialog does not hold the program in a loop of its own; an export
  // is done when this returns.
  operation->set_allow_async(action != Gtk::PRINT_OPERATION_ACTION_EXPORT);

  // Issued once the user has said to print, never for a dialog cancelled;
  // a job cancelled then sends nothing to the printer or its file. An
  // export writes its file itself from the start: issued before it.
  const auto issue = [job] {
    job->issue = issue_month_invoices(*job->shared, job->month, job->year, job->day);
    job->issued = job->issue.done() && !job->issue.invoices.empty();
  };
  Gtk::PrintOperation* raw = operation.get();
  operation->signal_begin_print().connect(sigc::track_obj([this, job, raw, issue](
                                              const Glib::RefPtr<Gtk::PrintContext>&) {
    // "Imprimer dans un fichier" names its file in the dialog: it is
    // checked before anything is issued or written.
    if (auto settings = raw->get_print_settings()) {
      const Glib::ustring uri = settings->get(Gtk::PrintSettings::Keys::OUTPUT_URI);
      std::string file;
      if (!uri.empty()) {
        gchar* local = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (local) file = local;
        g_free(local);
      }
      if (!file.empty()) {
        const SaveDestination to(file, "", job->shared->register_file());
        if (to.refusal()) {
          raw->cancel();
          problem_dialog.report("Les factures n'ont pas été imprimées.", *to.refusal());
          return;
        }
      }
    }
    if (!job->issued) issue();
    if (!job->issued) {
      raw->cancel();
      return;
    }
    raw->set_n_pages(static_cast<int>(job->issue.invoices.size()));
  }, *this));
  operation->signal_draw_page().connect(
      [job](const Glib::RefPtr<Gtk::PrintContext>& context, int page_number) {
        if (!job->issued || page_number < 0 ||
            static_cast<std::size_t>(page_number) >= job->issue.invoices.size())
          return;
        cairo_t* cr = context->get_cairo_context()->cobj();
        // One painter while the context stays: the texts every page repeats
        // are laid out once.
        if (cr != job->cr) {
          job->painter.reset();
          if (job->cr) cairo_destroy(job->cr);
          job->cr = cairo_reference(cr);
          job->painter = std::make_unique<InvoicePainter>(cr);
        }
        job->painter->draw(job->issue.invoices[page_number], 1.0);
      });
  operation->signal_done().connect(sigc::track_obj(
      [this, job, raw](Gtk::PrintOperationResult result) {
        std::string failure;
        if (result == Gtk::PRINT_OPERATION_RESULT_ERROR) {
          GError* error = nullptr;
          gtk_print_operation_get_error(raw->gobj(), &error);
          if (error) failure = error->message;
          g_clear_error(&error);
        }
        finish_print(job, result, failure);
      },
      *this));
  if (action == Gtk::PRINT_OPERATION_ACTION_EXPORT) {
    const SaveDestination to(export_path, "", job->shared->register_file());
    if (to.refusal()) {
      problem_dialog.report("Le PDF n'a pas été enregistré.", *to.refusal());
      return false;
    }
    issue();
    if (!job->issued) {
      finish_print(job, Gtk::PRINT_OPERATION_RESULT_CANCEL, "");
      return false;
    }
    operation->set_n_pages(static_cast<int>(job->issue.invoices.size()));
  }

  printing = operation;
  Gtk::PrintOperationResult result = Gtk::PRINT_OPERATION_RESULT_CANCEL;
  std::string failure;
  try {
    result = operation->run(action, *this);
  } catch (const Glib::Error& error) {
    result = Gtk::PRINT_OPERATION_RESULT_ERROR;
    failure = error.what();
  }
  if (result != Gtk::PRINT_OPERATION_RESULT_IN_PROGRESS) finish_print(job, result, failure);
  return action == Gtk::PRINT_OPERATION_ACTION_EXPORT ? job->issued && job->finished &&
                                                            result == Gtk::PRINT_OPERATION_RESULT_APPLY
                                                      : true;
}

void MonthInvoicesWindow::finish_print(const std::shared_ptr<void>& state,
                                       Gtk::PrintOperationResult result, const std::string& failure) {
  auto job = std::static_pointer_cast<PrintJob>(state);
  if (job->finished) return;
  job->finished = true;
  job->painter.reset();
  if (printing && result == Gtk::PRINT_OPERATION_RESULT_APPLY) print_settings = printing->get_print_settings();
  // Released once the toolkit is done with it, not from its own handler.
  Glib::signal_idle().connect_once([operation = printing] {});
  printing.reset();
  if (job->issued) reload(selected_key());

  if (!job->issue.result.done()) {
    const Gtk::PrintOperationAction action = job->action;
    const std::string path = job->export_path;
    problem_dialog.report(
        "Les factures n'ont pas été émises.",
        job->issue.result.reason + ". Aucune facture n'a été numérotée ni imprimée.",
        job->issue.result.can_retry()
            ? std::function<void()>([this, action, path] { print(action, path); })
            : nullptr);
    return;
  }
  if (job->issue.refusal) {
    problem_dialog.report("Les factures n'ont pas été émises.", *job->issue.refusal);
    return;
  }
  if (result == Gtk::PRINT_OPERATION_RESULT_ERROR) {
    problem_dialog.report("L'impression a échoué.",
                          (failure.empty() ? std::string("erreur inconnue") : failure) +
                              (job->issued ? std::string(".\n\n") + kIssuedAnyway : std::string(".")));
    return;
  }
  if (!job->issued) return;  // the dialog was cancelled: nothing issued
  label_notice.set_text(shown(invoices_count(job->issue.invoices.size()) + " imprimées (" +
                              numbers_text(job->issue.numbered) + ")."));
  g_print("Impression : %s, %d factures, %d numérotées\n", list.title().c_str(),
          static_cast<int>(job->issue.invoices.size()), static_cast<int>(job->issue.numbered.size()));
}

void MonthInvoicesWindow::on_export_journal_clicked() {
  if (!tenant_register) return;
  const int year = chosen_year();
  std::vector<JournalEntry> entries;
  const RegisterResult read = tenant_register->read_journal(year, entries);
  if (read.done() && entries.empty()) {
    problem_dialog.report("Le journal " + std::to_string(year) + " est vide.",
                          "Aucune facture n'a été émise en " + std::to_string(year) +
                              " : il n'y a rien à exporter.");
    return;
  }
  ask_file("Exporter le journal des factures émises en " + std::to_string(year),
           journal_csv_name(year), "*.csv", "Tableaux CSV",
           [this](const std::string& path) { export_journal(path); });
}

bool MonthInvoicesWindow::export_journal(const std::string& chosen) {
  if (!tenant_register || job_row.running()) return false;  // one save at a time
  const SaveDestination to(chosen, ".csv", tenant_register->register_file());
  if (to.refusal()) {
    problem_dialog.report("Le journal n'a pas été exporté.", *to.refusal());
    return false;
  }
  const std::string& path = to.path();
  const int year = chosen_year();
  auto entries = std::make_shared<std::vector<JournalEntry>>();
  const RegisterResult read = tenant_register->read_journal(year, *entries);
  if (!read.done()) {
    problem_dialog.report("Le journal n'a pas été exporté.", read.reason,
                          read.can_retry()
                              ? std::function<void()>([this, path] { export_journal(path); })
                              : nullptr);
    return false;
  }
  // Made here, so that a folder that cannot take it is told at once; the
  // lines are written off the main loop.
  auto file = std::make_shared<AtomicFile>(path, 0666);
  auto error = std::make_shared<std::string>();
  if (!file->ok()) {
    write_journal_csv(*file, {}, *error, nullptr);
    problem_dialog.report("Le journal n'a pas été exporté.", *error + ".");
    return false;
  }
  auto written = std::make_shared<bool>(false);
  show_job(true);
  job_row.start(
      "Export du journal",
      [file, entries, error, written](BackgroundJob::Control& control) {
        const std::size_t total = entries->size();
        *written = write_journal_csv(*file, *entries, *error, [&control, total](std::size_t done) {
          control.progress(done, total);
          return !control.cancelled();
        });
        return *written || !control.cancelled();
      },
      [this, file, entries, error, written, path, year](bool cancelled) mutable {
        show_job(false);
        file.reset();  // not committed: gone
        if (cancelled) {
          label_notice.set_text(shown("Export du journal annulé : aucun fichier écrit."));
          g_print("Journal annulé : %s (%d), aucun fichier écrit\n", path.c_str(), year);
          return;
        }
        if (!*written) {
          problem_dialog.report("Le journal n'a pas été exporté.", *error + ".");
          return;
        }
        label_notice.set_text(shown("Journal " + std::to_string(year) + " exporté dans « " +
                                    shortened(path) + " » (" + invoices_count(entries->size()) + ")."));
        g_print("Journal exporté : %s (%d factures de %d)\n", path.c_str(),
                static_cast<int>(entries->size()), year);
      });
  job_row.tell("Export du journal", 0, entries->size());
  return true;
}
