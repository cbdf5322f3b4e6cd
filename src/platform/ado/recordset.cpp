/*
 * Keeps a recordset's rows in a store shared with its clones, with Impl holding the open state, a
 * position into the current view, the parsed filter and sort, and two cached lists of store row
 * numbers: the filtered rows and the sorted view. rebuildView recomputes these after any change to
 * rows, filter or sort. Every read goes through currentCell, which maps the position through the
 * view to a store row. Each mutating method first copies the store when a clone also holds it. A
 * filter set while closed is kept as text and parsed by open().
 */
#include "ado/recordset.h"

#include <algorithm>
#include <numeric>

#include "ado/errors.h"
#include "ado/recordset_impl.h"

namespace kora::ado {

namespace {

// Counts only spaces, tabs and line breaks as blank; an empty text is blank too, which is how
// setFilter(adFilterNone) clears the filter.
bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

// Recomputes the filtered list only after it was reset, so setSort reuses the last filter result;
// without a filter that list stays null.
void Recordset::Impl::rebuildView() {
  if (!filter) filtered.reset();
  if (filter && !filtered) {
    auto rows = std::make_shared<std::vector<uint32_t>>();
    // "field = number" on a whole-number column looks only at the rows the
    // column's index gives (each still checked), not at every row: a filter
    // set once per body row stays linear in the rows it selects.
    const auto equality = filter->numberEquality();
    const auto index = equality ? store->integerIndex(equality->field) : nullptr;
    if (index) {
      // With an index but no whole number in the comparison, such as field = 2.5, no row can match
      // and the list stays empty.
      if (equality->wholeNumber) {
        if (auto found = index->find(*equality->wholeNumber); found != index->end()) {
          // Each indexed candidate is still run through the whole filter, so the other terms of
          // the criteria still apply.
          for (uint32_t r : found->second)
            if (filter->matches(store->row(r))) rows->push_back(r);
        }
      }
    } else {
      size_t total = store->rowCount();
      for (size_t r = 0; r < total; ++r)
        if (filter->matches(store->row(r))) rows->push_back(static_cast<uint32_t>(r));
    }
    filtered = std::move(rows);
  }
  if (sortKeys.empty()) {
    view = filtered;
    return;
  }
  std::vector<uint32_t> rows;
  if (filtered) {
    rows = *filtered;
  } else {
    rows.resize(store->rowCount());
    std::iota(rows.begin(), rows.end(), 0u);
  }
  // Sorting works on a copy, and a new shared vector replaces the view, so a clone that holds the
  // old view keeps its order.
  detail::sortRows(rows, sortKeys, *store);
  view = std::make_shared<const std::vector<uint32_t>>(std::move(rows));
}

// --- Field ---

const std::string& Field::name() const { return owner_->fieldInfo(index_).name; }

VarType Field::type() const { return owner_->fieldInfo(index_).type; }

namespace {

/// The cell of field `index` at the current row, once the recordset is open
/// and on a row.
const Variant& currentCell(const Recordset::Impl& impl, size_t index) {
  if (impl.state != ObjectState::Open) throw errors::objectClosed();
  // Valid positions run from 0 to count-1; -1 is BOF and count is EOF, and rowAt turns a view
  // position into the store row read here.
  const long pos = impl.position;
  if (pos < 0 || pos >= impl.count()) throw errors::bofOrEof();
  return impl.store->row(impl.rowAt(pos))[index];
}

}  // namespace

Variant Field::value() const { return currentCell(*owner_->impl_, index_); }

// --- Recordset ---

Recordset::Recordset() : impl_(std::make_unique<Impl>()) {}
Recordset::Recordset(PassKey, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Recordset::~Recordset() = default;

RecordsetPtr Recordset::fromImpl(std::unique_ptr<Impl> impl) {
  return std::make_shared<Recordset>(PassKey{}, std::move(impl));
}

void Recordset::appendField(std::string name, VarType type) {
  if (impl_->state == ObjectState::Open) throw errors::objectOpen();
  // Copy-on-write: when a clone shares the store, this recordset takes its own copy before adding
  // the column.
  if (impl_->store.use_count() > 1) impl_->store = std::make_shared<detail::RowStore>(*impl_->store);
  impl_->store->appendField(FieldInfo{std::move(name), type});
}

void Recordset::open() {
  if (impl_->state == ObjectState::Open) throw errors::objectOpen();
  // A filter set while closed applies from now on.
  if (!impl_->filterText.empty()) {
    // Parsing can throw here, so malformed criteria set while closed surface at open() and leave
    // the recordset closed.
    impl_->filter = detail::Filter::parse(impl_->filterText, *impl_->store);
    impl_->filtered.reset();
    impl_->rebuildView();
  }
  impl_->state = ObjectState::Open;
  impl_->position = 0;
}

void Recordset::addRow(std::vector<Variant> values) {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  // Clones made before keep the rows they were made with.
  if (impl_->store.use_count() > 1) impl_->store = std::make_shared<detail::RowStore>(*impl_->store);
  impl_->store->appendRow(std::move(values));
  // The new row may pass the filter, so the cached filtered list is dropped before rebuilding.
  impl_->filtered.reset();
  auto added = static_cast<uint32_t>(impl_->store->rowCount() - 1);
  if (!impl_->filter && impl_->sortKeys.empty()) {
    // With no filter or sort the view follows store order, so the new row's position is its store
    // index.
    impl_->position = static_cast<long>(added);
    return;
  }
  impl_->rebuildView();
  // A row the filter rejects is not found, which leaves the position at the view's size: with 3
  // rows shown it becomes 3, and EOF is true.
  auto it = std::find(impl_->view->begin(), impl_->view->end(), added);
  impl_->position = static_cast<long>(it - impl_->view->begin());
}

ObjectState Recordset::state() const { return impl_->state; }

void Recordset::close() {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  // The columns stay (a closed recordset still lists them); clones keep the rows.
  if (impl_->store.use_count() == 1)
    impl_->store->clearRows();
  else
    impl_->store = std::make_shared<detail::RowStore>(impl_->store->fieldList());
  impl_->view.reset();
  impl_->filtered.reset();
  impl_->filter.reset();
  impl_->filterText.clear();
  impl_->sortKeys.clear();
  impl_->sortText.clear();
  impl_->position = 0;
  impl_->state = ObjectState::Closed;
}

bool Recordset::forwardOnly() const { return impl_->forwardOnly; }

long Recordset::recordCount() const {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  return impl_->forwardOnly ? -1 : impl_->count();
}

bool Recordset::bof() const {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  // An empty view is both BOF and EOF; otherwise BOF means position -1, which only movePrevious
  // from row 0 reaches.
  return impl_->count() == 0 || impl_->position < 0;
}

bool Recordset::eof() const {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  return impl_->count() == 0 || impl_->position >= impl_->count();
}

void Recordset::moveFirst() {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  if (impl_->count() == 0) throw errors::bofOrEof();
  impl_->position = 0;
}

void Recordset::moveNext() {
  if (eof()) throw errors::bofOrEof();
  ++impl_->position;
}

void Recordset::moveLast() {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  if (impl_->forwardOnly) throw errors::notSupported("MoveLast");
  if (impl_->count() == 0) throw errors::bofOrEof();
  impl_->position = impl_->count() - 1;
}

void Recordset::movePrevious() {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  if (impl_->forwardOnly) throw errors::notSupported("MovePrevious");
  if (bof()) throw errors::bofOrEof();
  --impl_->position;
}

size_t Recordset::fieldCount() const { return impl_->store->fieldCount(); }

const FieldInfo& Recordset::fieldInfo(size_t index) const {
  if (index >= impl_->store->fieldCount()) throw errors::itemNotFound();
  return impl_->store->field(index);
}

Field Recordset::field(std::string_view name) const {
  auto index = impl_->store->find(name);
  if (!index) throw errors::itemNotFound();
  return Field(this, *index);
}

const Variant& Recordset::cell(size_t index) const {
  if (index >= impl_->store->fieldCount()) throw errors::itemNotFound();
  return currentCell(*impl_, index);
}

Field Recordset::field(size_t index) const {
  if (index >= impl_->store->fieldCount()) throw errors::itemNotFound();
  return Field(this, index);
}

RecordsetPtr Recordset::clone(long lockType) const {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  if (impl_->forwardOnly) throw errors::notSupported("Clone");
  constexpr long adLockReadOnly = 1;
  if (lockType != adLockUnspecified && lockType != adLockReadOnly)
    throw errors::invalidArgument("Clone takes lock type -1 (unspecified) or 1 (read-only), not " +
                                  std::to_string(lockType));
  auto impl = std::make_unique<Impl>();
  // Sharing the store raises its use count, so a later addRow, appendField or close on either
  // recordset first copies or replaces the store.
  impl->store = impl_->store;
  impl->state = ObjectState::Open;
  impl->sortText = impl_->sortText;
  impl->sortKeys = impl_->sortKeys;
  // The original's filter does not carry over to a clone; its sort does.
  if (impl_->filter)
    impl->rebuildView();
  else
    impl->view = impl_->view;
  return fromImpl(std::move(impl));
}

void Recordset::setFilter(std::string_view criteria) {
  if (impl_->state != ObjectState::Open) {
    // Kept, and applied when the recordset opens.
    impl_->filter.reset();
    impl_->filterText = isBlank(criteria) ? std::string() : std::string(criteria);
    return;
  }
  if (impl_->forwardOnly) throw errors::notSupported("Filter");
  if (isBlank(criteria)) {
    impl_->filter.reset();
    impl_->filterText.clear();
  } else {
    // Parse runs before anything changes, so malformed criteria throw and leave the previous
    // filter, text and view as they were.
    impl_->filter = detail::Filter::parse(criteria, *impl_->store);
    impl_->filterText = std::string(criteria);
  }
  impl_->filtered.reset();
  impl_->rebuildView();
  impl_->position = 0;
}

void Recordset::setFilter(long constant) {
  if (constant != adFilterNone)
    throw errors::invalidArgument("Filter constant " + std::to_string(constant) + " is not supported; use 0 (adFilterNone)");
  setFilter(std::string_view{});
}

const std::string& Recordset::filter() const { return impl_->filterText; }

void Recordset::setSort(std::string_view spec) {
  if (impl_->state != ObjectState::Open) throw errors::objectClosed();
  if (impl_->forwardOnly) throw errors::notSupported("Sort");
  impl_->sortKeys = detail::parseSort(spec, *impl_->store);
  // A spec that yields no keys stores empty sort text; rebuildView then reuses the cached filtered
  // list instead of running the filter again.
  impl_->sortText = impl_->sortKeys.empty() ? std::string() : std::string(spec);
  impl_->rebuildView();
  impl_->position = 0;
}

const std::string& Recordset::sort() const { return impl_->sortText; }

RecordsetPtr Recordset::nextRecordset() {
  if (impl_->pending.empty()) return nullptr;
  RecordsetPtr next = std::move(impl_->pending.front());
  impl_->pending.erase(impl_->pending.begin());
  // The remaining queue moves to the returned recordset so the batch continues from it: with B and
  // C pending, B comes back holding C and this one holds none.
  next->impl_->pending = std::move(impl_->pending);
  impl_->pending.clear();
  return next;
}

}  // namespace kora::ado
