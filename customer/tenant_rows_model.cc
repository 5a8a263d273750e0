#include "customer/tenant_rows_model.h"

#include "billing/display_text.h"

#include <gtk/gtk.h>

#include "register/overview_rows.h"

namespace {

// Beyond this many rows gone or come, giving the view the model anew is
// cheaper than telling it row by row.
constexpr std::size_t kRowsChangedInPlace = 256;

}  // namespace

// The toolkit's side: a GObject that implements GtkTreeModel over `rows`.
struct TenantRowsModel::Store {
  GObject parent;
  gint stamp;
  std::vector<Row>* rows;
};

namespace {

TenantRowsModel::Store* store_of(GtkTreeModel* model) {
  return reinterpret_cast<TenantRowsModel::Store*>(model);
}

GObjectClass* store_parent_class = nullptr;

void store_init(GTypeInstance* instance, gpointer) {
  auto* store = reinterpret_cast<TenantRowsModel::Store*>(instance);
  store->stamp = static_cast<gint>(g_random_int());
  store->rows = new std::vector<TenantRowsModel::Row>();
}

void store_finalize(GObject* object) {
  delete store_of(GTK_TREE_MODEL(object))->rows;
  store_parent_class->finalize(object);
}

void store_class_init(gpointer klass, gpointer) {
  store_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = store_finalize;
}

void tenant_rows_store_model_init(GtkTreeModelIface* iface);

GType store_type() {
  static const GType type = [] {
    const GType made = g_type_register_static_simple(
        G_TYPE_OBJECT, "VelmoraTenantRows", sizeof(GObjectClass), store_class_init,
        sizeof(TenantRowsModel::Store), store_init, static_cast<GTypeFlags>(0));
    const GInterfaceInfo model_info{
        [](gpointer iface, gpointer) {
          tenant_rows_store_model_init(static_cast<GtkTreeModelIface*>(iface));
        },
        nullptr, nullptr};
    g_type_add_interface_static(made, GTK_TYPE_TREE_MODEL, &model_info);
    return made;
  }();
  return type;
}

bool set_iter(TenantRowsModel::Store* store, GtkTreeIter* iter, std::size_t index) {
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

void tenant_rows_store_model_init(GtkTreeModelIface* iface) {
  iface->get_flags = [](GtkTreeModel*) {
    return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY);
  };
  iface->get_n_columns = [](GtkTreeModel*) { return static_cast<gint>(TenantRowsModel::column_count); };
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
    if (index >= rows.size()) return;
    const OverviewTenant& tenant = *rows[index];
    switch (column) {
      case TenantRowsModel::name:
        g_value_set_string(value, tenant.name.c_str());
        break;
      case TenantRowsModel::address:
        g_value_take_string(value, g_strdup(displayable(tenant.record.RentedPropertyAddress).c_str()));
        break;
      case TenantRowsModel::periodicity:
        g_value_take_string(value, g_strdup(displayable(tenant.record.RentPeriodicity).c_str()));
        break;
      default:
        break;
    }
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
  iface->iter_nth_child = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreeIter* parent,
                             gint n) -> gboolean {
    return !parent && n >= 0 && set_iter(store_of(model), iter, static_cast<std::size_t>(n));
  };
  iface->iter_parent = [](GtkTreeModel*, GtkTreeIter* iter, GtkTreeIter*) -> gboolean {
    iter->stamp = 0;
    return FALSE;
  };
}

}  // namespace

TenantRowsModel::TenantRowsModel()
    : store(reinterpret_cast<Store*>(g_object_new(store_type(), nullptr))),
      wrapped(Glib::wrap(GTK_TREE_MODEL(store))) {}

TenantRowsModel::~TenantRowsModel() = default;  // the wrapper holds the one reference

std::size_t TenantRowsModel::size() const { return store->rows->size(); }

const OverviewTenant& TenantRowsModel::operator[](std::size_t index) const {
  return *(*store->rows)[index];
}

int TenantRowsModel::index_of(const Gtk::TreeModel::iterator& iter) const {
  if (!iter) return -1;
  const GtkTreeIter* raw = iter.gobj();
  if (raw->stamp != store->stamp) return -1;
  const std::size_t index = GPOINTER_TO_SIZE(raw->user_data);
  return index < size() ? static_cast<int>(index) : -1;
}

void TenantRowsModel::show(std::vector<Row> next, Gtk::TreeView& view) {
  std::vector<Row>& rows = *store->rows;
  // Both lists are in the register's order, and the rows kept are the
  // same objects: one walk through both finds what went and what came.
  // Run dry first, to count them.
  auto walk = [&](auto remove, auto insert) {
    std::size_t p = 0, j = 0, steps = 0;
    std::size_t size = rows.size();
    while (p < size || j < next.size()) {
      if (p < size && j < next.size() && remove.at(p) == next[j].get()) {
        ++p;
        ++j;
      } else if (p < size && j < next.size() &&
                 remove.at(p)->identity.key == next[j]->identity.key) {
        // The same tenant, made again: changed in place, at its place.
        if (!remove.replace(p, j)) return steps + 1;
        ++p;
        ++j;
        ++steps;
      } else if (j == next.size() ||
                 (p < size && tenant_order_less(remove.at(p)->record.CompanyName,
                                                remove.at(p)->identity.key,
                                                next[j]->record.CompanyName,
                                                next[j]->identity.key))) {
        if (!remove(p)) return steps + 1;
        --size;
        ++steps;
      } else {
        if (!insert(p, j)) return steps + 1;
        ++size;
        ++p;
        ++j;
        ++steps;
      }
    }
    return steps;
  };
  // The dry run keeps its own list of pointers.
  std::vector<const OverviewTenant*> dry;
  dry.reserve(rows.size());
  for (const Row& row : rows) dry.push_back(row.get());
  struct DryRemove {
    std::vector<const OverviewTenant*>& list;
    std::size_t& budget;
    const OverviewTenant* at(std::size_t p) const { return list[p]; }
    bool operator()(std::size_t p) const {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
      return budget-- > 0;
    }
    bool replace(std::size_t, std::size_t) const { return budget-- > 0; }
  };
  std::size_t budget = kRowsChangedInPlace;
  const std::size_t dry_steps = walk(DryRemove{dry, budget}, [&](std::size_t p, std::size_t j) {
    dry.insert(dry.begin() + static_cast<std::ptrdiff_t>(p), next[j].get());
    return budget-- > 0;
  });
  if (dry_steps > kRowsChangedInPlace) {
    // A model the view no longer shows is changed without telling it.
    const bool shown = view.get_model() == wrapped;
    if (shown) view.unset_model();
    rows = std::move(next);
    ++store->stamp;
    if (shown) view.set_model(wrapped);
    return;
  }
  GtkTreeModel* model = GTK_TREE_MODEL(store);
  struct Remove {
    std::vector<Row>& list;
    GtkTreeModel* model;
    const OverviewTenant* at(std::size_t p) const { return list[p].get(); }
    const std::vector<Row>& next;
    bool operator()(std::size_t p) const {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(p));
      GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(p), -1);
      gtk_tree_model_row_deleted(model, path);
      gtk_tree_path_free(path);
      return true;
    }
    bool replace(std::size_t p, std::size_t j) const {
      list[p] = next[j];
      GtkTreeIter iter;
      iter.stamp = store_of(model)->stamp;
      iter.user_data = GSIZE_TO_POINTER(p);
      GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(p), -1);
      gtk_tree_model_row_changed(model, path, &iter);
      gtk_tree_path_free(path);
      return true;
    }
  };
  walk(Remove{rows, model, next}, [&](std::size_t p, std::size_t j) {
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(p), next[j]);
    GtkTreeIter iter;
    set_iter(store, &iter, p);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(p), -1);
    gtk_tree_model_row_inserted(model, path, &iter);
    gtk_tree_path_free(path);
    return true;
  });
}
