/*
 * Implements GtkTreeModel over rows it does not hold: an iterator carries only a stamp and a row
 * index, and the count and texts are asked from the owner's two functions. FlatListModel creates
 * the GObject, wraps it for gtkmm and emits its row signals. The owner changes its rows first and
 * then reports each change, since the model looks at the current count, or makes the whole change
 * inside renew.
 */
#include "windows/flat_list_model.h"

#include <gtk/gtk.h>

#include <utility>

// The toolkit's side: a GObject that implements GtkTreeModel.
struct FlatListModel::Store {
  // Must stay the first member: GObject treats the address of the instance as that of its parent.
  GObject parent;
  gint stamp;
  // Kept on the heap because GObject allocates the instance as raw memory and runs no C++
  // constructor, which the std::function members need.
  struct Source {
    int columns;
    Count count;
    Text text;
  }* source;
};

namespace {

FlatListModel::Store* store_of(GtkTreeModel* model) { return reinterpret_cast<FlatListModel::Store*>(model); }

// `source` is null between g_object_new and the end of the FlatListModel constructor; the model
// counts as empty meanwhile.
std::size_t row_count(FlatListModel::Store* store) { return store->source ? store->source->count() : 0; }

GObjectClass* store_parent_class = nullptr;

void store_init(GTypeInstance* instance, gpointer) {
  auto* store = reinterpret_cast<FlatListModel::Store*>(instance);
  // A random start makes it unlikely that an iterator of another model carries the same stamp.
  store->stamp = static_cast<gint>(g_random_int());
  store->source = nullptr;
}

// Runs when the last reference goes, which may be a view's and so later than the FlatListModel.
// GObject requires the parent's finalize to be called at the end.
void store_finalize(GObject* object) {
  delete store_of(GTK_TREE_MODEL(object))->source;
  store_parent_class->finalize(object);
}

void store_class_init(gpointer klass, gpointer) {
  store_parent_class = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
  G_OBJECT_CLASS(klass)->finalize = store_finalize;
}

void flat_list_model_init(GtkTreeModelIface* iface);

GType store_type() {
  // The static local registers the type once, as GObject refuses a second type of the same name.
  // The interface is added before the type is returned, hence before any instance exists.
  static const GType type = [] {
    const GType made = g_type_register_static_simple(
        G_TYPE_OBJECT, "VelmoraFlatList", sizeof(GObjectClass), store_class_init, sizeof(FlatListModel::Store),
        store_init, static_cast<GTypeFlags>(0));
    const GInterfaceInfo model_info{
        [](gpointer iface, gpointer) { flat_list_model_init(static_cast<GtkTreeModelIface*>(iface)); }, nullptr,
        nullptr};
    g_type_add_interface_static(made, GTK_TYPE_TREE_MODEL, &model_info);
    return made;
  }();
  return type;
}

// The one place where iterators are made. An index past the end gives stamp 0 and false: with 3
// rows, the step from index 2 asks for 3 and ends the walk. The index sits in the pointer field
// itself, so there is nothing to free.
bool set_iter(FlatListModel::Store* store, GtkTreeIter* iter, std::size_t index) {
  if (index >= row_count(store)) {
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

void flat_list_model_init(GtkTreeModelIface* iface) {
  iface->get_flags = [](GtkTreeModel*) { return static_cast<GtkTreeModelFlags>(GTK_TREE_MODEL_LIST_ONLY); };
  iface->get_n_columns = [](GtkTreeModel* model) {
    auto* source = store_of(model)->source;
    return static_cast<gint>(source ? source->columns : 0);
  };
  iface->get_column_type = [](GtkTreeModel*, gint) { return G_TYPE_STRING; };
  iface->get_iter = [](GtkTreeModel* model, GtkTreeIter* iter, GtkTreePath* path) -> gboolean {
    // Rows have no children, so only paths of one level can name one.
    if (gtk_tree_path_get_depth(path) != 1) return FALSE;
    const gint index = gtk_tree_path_get_indices(path)[0];
    return index >= 0 && set_iter(store_of(model), iter, static_cast<std::size_t>(index));
  };
  iface->get_path = [](GtkTreeModel*, GtkTreeIter* iter) {
    return gtk_tree_path_new_from_indices(static_cast<gint>(index_in(iter)), -1);
  };
  iface->get_value = [](GtkTreeModel* model, GtkTreeIter* iter, gint column, GValue* value) {
    // Initialised even when the index or column is out of range: the caller then gets a valid
    // value holding no text.
    g_value_init(value, G_TYPE_STRING);
    FlatListModel::Store* store = store_of(model);
    const std::size_t index = index_in(iter);
    // The owner's function returns a temporary string, so its text is duplicated and the GValue
    // takes over the copy.
    if (index < row_count(store) && column >= 0 && column < store->source->columns)
      g_value_take_string(value, g_strdup(store->source->text(index, column).c_str()));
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
  // A null iterator asks for the number of top rows; any row has no children.
  iface->iter_n_children = [](GtkTreeModel* model, GtkTreeIter* iter) -> gint {
    return iter ? 0 : static_cast<gint>(row_count(store_of(model)));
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

// wrap takes over the reference that g_object_new returned, so `store` is a plain pointer, valid
// as long as `wrapped` holds the object.
FlatListModel::FlatListModel(int column_count, Count count, Text text)
    : store(reinterpret_cast<Store*>(g_object_new(store_type(), nullptr))),
      wrapped(Glib::wrap(GTK_TREE_MODEL(store))) {
  store->source = new Store::Source{column_count, std::move(count), std::move(text)};
}

FlatListModel::~FlatListModel() = default;  // the wrapper holds the one reference

// Rejects iterators with another stamp, such as those made before a renew, and indexes past the
// end. Single insertions and deletions leave the stamp alone, so an older iterator then names
// whichever row now stands at its index.
int FlatListModel::index_of(const Gtk::TreeModel::iterator& iter) const {
  if (!iter) return -1;
  const GtkTreeIter* raw = iter.gobj();
  if (raw->stamp != store->stamp) return -1;
  const std::size_t index = GPOINTER_TO_SIZE(raw->user_data);
  return index < row_count(store) ? static_cast<int>(index) : -1;
}

// Call it once the owner's count includes the new row; before that, set_iter finds the last index
// out of range and the signal would carry an invalid iterator.
void FlatListModel::row_inserted(std::size_t index) {
  GtkTreeIter iter;
  set_iter(store, &iter, index);
  GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(index), -1);
  gtk_tree_model_row_inserted(GTK_TREE_MODEL(store), path, &iter);
  gtk_tree_path_free(path);
}

// Call it after the row is gone. The signal carries only a path, as there is no row left for an
// iterator to name.
void FlatListModel::row_deleted(std::size_t index) {
  GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(index), -1);
  gtk_tree_model_row_deleted(GTK_TREE_MODEL(store), path);
  gtk_tree_path_free(path);
}

void FlatListModel::row_changed(std::size_t index) {
  GtkTreeIter iter;
  set_iter(store, &iter, index);
  GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(index), -1);
  gtk_tree_model_row_changed(GTK_TREE_MODEL(store), path, &iter);
  gtk_tree_path_free(path);
}

void FlatListModel::renew(Gtk::TreeView& view, const std::function<void()>& change) {
  // A model the view no longer shows is changed without telling it.
  const bool shown = view.get_model() == wrapped;
  // Detached before the change, so that the view does not ask for rows while they are being
  // replaced. The new stamp voids earlier iterators, and setting the model again makes the view
  // read the rows afresh.
  if (shown) view.unset_model();
  change();
  ++store->stamp;
  if (shown) view.set_model(wrapped);
}
