#include "windows/situation_rows_model.h"

#include <gtk/gtk.h>

#include <string>

// The toolkit's side: a GObject that implements GtkTreeModel over `rows`.
struct SituationRowsModel::Store {
  GObject parent;
  gint stamp;
  std::vector<SituationRow>* rows;
};

namespace {

SituationRowsModel::Store* store_of(GtkTreeModel* model) {
  return reinterpret_cast<SituationRowsModel::Store*>(model);
}

GObjectClass* store_parent_class = nullptr;

void store_init(GTypeInstance* instance, gpointer) {
  auto* store = reinterpret_cast<SituationRowsModel::Store*>(instance);
  store->stamp = static_cast<gint>(g_random_int());
  store->rows = new std::vector<SituationRow>();
}

void store_finalize(GObject* object) {
  delete store_of(GTK_TREE_MODEL(object))->rows;
  store_parent_class->finalize(object);
}

void store_class_init(gpointer klass, gpointer) {
  store_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = store_finalize;
}

void situation_store_model_init(GtkTreeModelIface* iface);

GType store_type() {
  static const GType type = [] {
    const GType made = g_type_register_static_simple(
        G_TYPE_OBJECT, "VelmoraSituationRows", sizeof(GObjectClass), store_class_init,
        sizeof(SituationRowsModel::Store), store_init, static_cast<GTypeFlags>(0));
    const GInterfaceInfo model_info{
        [](gpointer iface, gpointer) { situation_store_model_init(static_cast<GtkTreeModelIface*>(iface)); },
        nullptr, nullptr};
    g_type_add_interface_static(made, GTK_TYPE_TREE_MODEL, &model_info);
    return made;
  }();
  return type;
}

bool set_iter(SituationRowsModel::Store* store, GtkTreeIter* iter, std::size_t index) {
  if (index >= store->rows->size()) {
    iter->stamp = 0;
    return false;
  }
  iter->stamp = store->stamp;
  iter->user_data = GSIZE_TO_POINTER(index);
  iter->user_data2 = nullptr;
  iter->user_data3 = nullptr;
  return true;
}

std::size_t index_in(GtkTreeIter* iter) { return GPOINTER_TO_SIZE(iter->user_data); }

std::string text_of(const SituationRow& row, gint column) {
  switch (column) {
    case SituationRowsModel::company:
      return row.company;
    case SituationRowsModel::code:
      return row.code;
    case SituationRowsModel::invoiced:
      return format_amount(row.invoiced - row.credited);
    case SituationRowsModel::paid:
      return format_amount(row.paid);
    case SituationRowsModel::balance:
      return format_amount(row.balance);
    case SituationRowsModel::oldest_due:
      return row.oldest_unpaid_due ? row.oldest_unpaid_due->french() : std::string();
    case SituationRowsModel::days_late:
      return row.days_late > 0 ? std::to_string(row.days_late) : std::string();
    case SituationRowsModel::collection:
      return row.collections_asked;
    default:
      return std::string();
  }
}

void situation_store_model_init(GtkTreeModelIface* iface) {
  iface->get_flags = [](GtkTreeModel*) { return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY); };
  iface->get_n_columns = [](GtkTreeModel*) { return static_cast<gint>(SituationRowsModel::column_count); };
  iface->get_column_type = [](GtkTreeModel*, gint) { return G_TYPE_STRING; };
  iface->get_iter = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) -> gboolean {
    if (gtk_tree_path_get_depth(path) != 1) return FALSE;
    const gint index = gtk_tree_path_get_indices(path)[0];
    return index >= 0 && set_iter(store_of(model), iter, static_cast<std::size_t>(index));
  };
  iface->get_path = [](GtkTreeModel*, GtkTreeIter* iter) {
    return gtk_tree_path_new_from_indices(static_cast<gint>(index_in(iter)), -1);
  };
  iface->get_value = [](GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
    g_value_init(value, G_TYPE_STRING);
    const auto& rows = *store_of(model)->rows;
    const std::size_t index = index_in(iter);
    if (index < rows.size())
      g_value_take_string(value, g_strdup(SituationRowsModel::text(rows[index], column).c_str()));
  };
  iface->iter_next = [](GtkTreeModel* model, GtkTreeIter* iter) -> gboolean {
    return set_iter(store_of(model), iter, index_in(iter) + 1);
  };
  iface->iter_previous = [](GtkTreeModel* model, GtkTreeIter* iter) -> gboolean {
    const std::size_t index = index_in(iter);
    if (index == 0) {
      iter->stamp = 0;
      return FALSE;
    }
    return set_iter(store_of(model), iter, index - 1);
  };
  iface->iter_children = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent) -> gboolean {
    return !parent && set_iter(store_of(model), iter, 0);
  };
  iface->iter_has_child = [](GtkTreeModel*, GtkTreeIter*) -> gboolean { return FALSE; };
  iface->iter_n_children = [](GtkTreeModel* model, GtkTreeIter* iter) -> gint {
    return iter ? 0 : static_cast<gint>(store_of(model)->rows->size());
  };
  iface->iter_nth_child = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent, gint n) -> gboolean {
    return !parent && n >= 0 && set_iter(store_of(model), iter, static_cast<std::size_t>(n));
  };
  iface->iter_parent = [](GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) -> gboolean {
    iter->stamp = 0;
    return FALSE;
  };
}

}  // namespace

std::string SituationRowsModel::text(const SituationRow& row, int column) { return text_of(row, column); }

SituationRowsModel::SituationRowsModel()
    : store(reinterpret_cast<Store*>(g_object_new(store_type(), nullptr))),
      wrapped(Glib::wrap(GTK_TREE_MODEL(store))) {}

const std::vector<SituationRow>& SituationRowsModel::rows() const { return *store->rows; }

const SituationRow* SituationRowsModel::row_of(const Gtk::TreeModel::iterator& iter) const {
  if (!iter) return nullptr;
  const GtkTreeIter* raw = iter.gobj();
  if (raw->stamp != store->stamp) return nullptr;
  const std::size_t index = GPOINTER_TO_SIZE(raw->user_data);
  return index < store->rows->size() ? &(*store->rows)[index] : nullptr;
}

void SituationRowsModel::show(std::vector<SituationRow> next, Gtk::TreeView& view) {
  // A model the view no longer shows is changed without telling it: given
  // anew, a long list is not told row by row.
  const bool shown = view.get_model() == wrapped;
  if (shown) view.unset_model();
  *store->rows = std::move(next);
  ++store->stamp;
  view.set_model(wrapped);
}
