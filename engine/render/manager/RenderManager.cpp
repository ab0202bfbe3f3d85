/*
 * Keeps the render manager's life cycle, its renderer registrations and the order of its render
 * lists. Init and Shutdown reset the resource tables, request queues, events and lists, and
 * Shutdown wakes any thread waiting on the two events. AddRenderer builds SRenderItem nodes in the
 * pending lists and records their addresses under an integer handle in m_registrations. Later
 * calls find the registration by handle and change those nodes in place. Queued list moves are
 * applied by ApplyListMoves on the drawn lists, and the frustum, split-corner and comparator
 * helpers serve culling, shadow splits and SortList.
 */
#include "engine/render/manager/RenderManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>

#include "engine/core/Locks.h"
#include "engine/core/Log.h"
#include "engine/render/buffers/VertexBuffer.h"
#include "engine/render/buffers/VertexBufferDyn.h"
#include "engine/render/device/GraphicsManager.h"
#include "platform/fx/Effect.h"

namespace vd {
namespace gfx {

// --- Life ------------------------------------------------------------------------

CRenderManager::CRenderManager() { SetInstance(this); }

CRenderManager::~CRenderManager() {
  // Shutdown empties the lists, queues and tables under the render lock first; then every render
  // target is released, not only the first one that Shutdown itself releases.
  Shutdown();
  for (CRenderTarget& target : renderTargets) target.Release();
  m_sceneSpare.Release();
  ClearInstance(this);
}

bool CRenderManager::Init(CGraphicsManager* graphics) {
  // Starting with Shutdown means a second Init begins from empty lists, tables, queues and a
  // cleared recreation hook.
  Shutdown();
  m_graphics = graphics;
  m_renderThread = std::this_thread::get_id();
  // Each of the four kinds gets the same reset on both its loaded table and its queued twin, so
  // the two tables of a kind are always flagged alike.
  for (auto* table : {&shaders, &queuedShaders}) {
    table->RemoveAll();
    table->ownsValues = table->resetValues = 1;
  }
  for (auto* table : {&meshes, &queuedMeshes}) {
    table->RemoveAll();
    table->ownsValues = table->resetValues = 1;
  }
  for (auto* table : {&materials, &queuedMaterials}) {
    table->RemoveAll();
    table->ownsValues = table->resetValues = 1;
  }
  for (auto* table : {&textures, &queuedTextures}) {
    table->RemoveAll();
    table->ownsValues = table->resetValues = 1;
  }
  // The events are made only on the first Init and survive Shutdown. The queue event starts set,
  // so a loader's first wait passes. The commit event starts reset, so a waiter blocks until it is
  // set again.
  if (!m_queueEvent) m_queueEvent.reset(new plat::Event(false, true, "QueueGfxResources"));
  if (!m_commitEvent) m_commitEvent.reset(new plat::Event(false, false, "RenderDataCommit"));
  m_queueEvent->Set();
  m_commitEvent->Reset();
  // Debugging tools switch the decals through the flag the main thread writes.
  if (utl::CLogSinkHolder* sinks = utl::GetLogSinks())
    sinks->AddDebugVariable("decals", &decals.pending, 3, decals.pending ? 1.0f : 0.0f);
  // The lambda captures nothing, so it converts to a plain function pointer; the manager travels
  // as the void* context and is cast back on each call.
  SetRecreationQueue(
      [](IVertexBuffer* buffer, void* self) {
        static_cast<CRenderManager*>(self)->QueueRecreation(buffer);
      },
      this);
  return true;
}

void CRenderManager::Shutdown() {
  // The whole teardown holds the render lock, so no other holder of that lock sees a half-cleared
  // list or table.
  sys::CScopedLock lock(sys::kLockRender);
  // Unhooked first, so a buffer lost during teardown cannot be queued into m_pendingRecreations
  // after that vector is cleared below.
  ClearRecreationQueue(this);
  if (utl::CLogSinkHolder* sinks = utl::GetLogSinks()) sinks->RemoveDebugVariable(&decals.pending);
  m_graphics = nullptr;
  for (int i = 0; i < kListCount; ++i) {
    m_drawn[i].clear();
    m_pending[i].clear();
  }
  m_listMoveQueue.clear();
  m_listMoves = false;
  m_registrations.clear();
  ClearZoneGroups();
  m_background = false;
  // A loader still waiting for a drain must not wait for a render thread that
  // has gone.
  if (m_queueEvent) m_queueEvent->Set();
  // Nor a main thread waiting for a commit; the events live until destruction so
  // that no waiter is left holding a deleted one.
  if (m_commitEvent) m_commitEvent->Set();
  m_textureRing.Clear();
  m_shaderRing.Clear();
  m_meshRing.Clear();
  // Zeroing the per-kind push counts means the loader's next throttle starts counting from
  // nothing.
  m_pushCounts[0] = m_pushCounts[1] = m_pushCounts[2] = 0;
  m_textureRequests.clear();
  m_shaderRequests.clear();
  m_meshRequests.clear();
  m_pendingRecreations.clear();
  shaders.RemoveAll();
  meshes.RemoveAll();
  materials.RemoveAll();
  textures.RemoveAll();
  queuedShaders.RemoveAll();
  queuedMeshes.RemoveAll();
  queuedMaterials.RemoveAll();
  queuedTextures.RemoveAll();
  // Only the render copies are nulled; the pending cameras stay and a later commit copies them
  // back.
  cullingCamera.render = nullptr;
  viewCamera.render = nullptr;
  // Shutdown releases only target 0 and the spare; the destructor releases the rest.
  renderTargets[0].Release();
  m_sceneSpare.Release();
}

void CRenderManager::ClearZoneGroups() {
  // Both the render and pending zone-group lists go, along with any outstanding clear request; the
  // brace assignment sets both copies of gameZone to 0.
  zoneGroupClearRequest = false;
  zoneGroups.clear();
  pendingZoneGroups.clear();
  gameZone = {0, 0};
}

void CRenderManager::OnLostDevice() {
  sys::CScopedLock lock(sys::kLockRender);
  if (debugFont) debugFont->OnLostDevice();
  // The loaded and queued tables are both walked, so every shader and mesh in either is told; null
  // values are skipped. OnResetDevice repeats the same walk in the same order.
  for (auto* table : {&shaders, &queuedShaders})
    for (const auto& entry : *table)
      if (entry.second) entry.second->OnLostDevice();
  for (auto* table : {&meshes, &queuedMeshes})
    for (const auto& entry : *table)
      if (entry.second) entry.second->OnLostDevice();
  for (CRenderTarget& target : renderTargets) target.OnLostDevice();
  m_sceneSpare.OnLostDevice();
}

void CRenderManager::OnResetDevice() {
  sys::CScopedLock lock(sys::kLockRender);
  if (debugFont) debugFont->OnResetDevice();
  for (auto* table : {&shaders, &queuedShaders})
    for (const auto& entry : *table)
      if (entry.second) entry.second->OnResetDevice();
  for (auto* table : {&meshes, &queuedMeshes})
    for (const auto& entry : *table)
      if (entry.second) entry.second->OnResetDevice();
  for (CRenderTarget& target : renderTargets) target.OnResetDevice();
  m_sceneSpare.OnResetDevice();
}

// --- Renderers -----------------------------------------------------------------------

int CRenderManager::ListKind(int renderType, int layer) {
  switch (renderType) {
    case kRenderTypeHud:
      return kListHud;
    case kRenderTypeBackground:
      return kListBackground;
    case kRenderTypeMenu:
      return kListMenu;
    case kRenderTypeWater:
      return kListWater;
    case kRenderTypeParticles:
      return kListParticle;
    default:
      // Only the default branch looks at the layer. Example: a static entry on kLayerFrontScene
      // maps to kListParticle, and on any other layer to kListMesh.
      return layer == kLayerFrontScene ? kListParticle : kListMesh;
  }
}

int CRenderManager::AddRenderer(SRenderData& data, std::vector<SRenderItem*>& items, bool active) {
  sys::CScopedLock lock(sys::kLockRender);
  // A handle still in the map returns the stored item pointers and adds nothing. A handle not in
  // the map is zeroed, and the data is registered anew.
  if (data.handle != 0) {
    auto it = m_registrations.find(data.handle);
    if (it != m_registrations.end()) {
      items = it->second.items;
      return static_cast<int>(items.size());
    }
    data.handle = 0;
  }
  items.clear();
  // A static or dynamic renderer without a named mesh, or an unknown render type, keeps count 0.
  // It then returns 0 with data.handle left at 0.
  int count = 0;
  int list = kListMesh;
  switch (data.renderType) {
    case kRenderTypeStatic:
    case kRenderTypeDynamic: {
      // One entry per subset; a mesh without subset records (or one that comes
      // later, as dynamic meshes do) is drawn whole by one entry.
      const bool named = data.meshName && !data.meshName->IsNoName();
      if (!named) break;
      const uint32_t subsets = data.mesh ? data.mesh->GetSubsetCount() : 0;
      // Example: 3 subsets give 3 entries with subset 0, 1 and 2. A null mesh or 0 subsets give
      // one entry with subset -1, drawn whole.
      count = subsets > 0 ? static_cast<int>(subsets) : 1;
      list = data.layer == kLayerFrontScene ? kListParticle : kListMesh;
      break;
    }
    case kRenderTypeAnimation:
      count = 1;
      list = kListMesh;
      break;
    case kRenderTypeParticles:
      count = 1;
      list = kListParticle;
      break;
    case kRenderTypeWater:
      count = 1;
      list = kListWater;
      break;
    case kRenderTypeBackground:
    case kRenderTypeHud:
    case kRenderTypeMenu:
      // Example: screenItemCount 4 gives entries with screenItem 0 to 3; a count of 0 or below
      // still gives one.
      count = data.screenItemCount > 0 ? data.screenItemCount : 1;
      list = ListKind(data.renderType, data.layer);
      break;
    default:
      break;
  }
  if (count <= 0) return 0;
  const bool subsetEntries =
      data.renderType == kRenderTypeStatic || data.renderType == kRenderTypeDynamic;
  const bool wholeMesh = subsetEntries && !(data.mesh && data.mesh->GetSubsetCount() > 0);
  // std::list nodes never move on insertion, splice or sort, so the addresses pushed into `items`
  // stay valid until their node is erased.
  CRenderList& target = m_pending[list];
  for (int i = 0; i < count; ++i) {
    SRenderItem& item = target.emplace_back();
    item.subset = subsetEntries ? (wholeMesh ? -1 : i) : 0;
    item.screenItem = subsetEntries ? 0 : i;
    item.currentMaterial = data.currentMaterial;
    item.baseMaterial = data.baseMaterial;
    item.renderType = data.renderType;
    item.layer = data.layer;
    // Missing names are stored as kNoNameHash, so the state sort groups them together.
    item.effect = data.shaderName ? data.shaderName->GetHash() : kNoNameHash;
    item.technique = data.techniqueName ? data.techniqueName->GetHash() : kNoNameHash;
    item.mesh = data.meshName ? data.meshName->GetHash() : kNoNameHash;
    item.lightmap = data.lightmapName ? data.lightmapName->GetHash() : kNoNameHash;
    item.shadowCaster = data.shadowCaster;
    item.position = data.ownerPosition;
    // With no world matrix, the item keeps its default-constructed one.
    if (data.world) item.world = *data.world;
    // Born in the state it is drawn in: the commit that lists the entries may come
    // before the registering thread has let go of the lock.
    item.active = active ? 1 : 0;
    item.data = &data;
    items.push_back(&item);
  }
  // The walk state restarts with the new entry count, which the per-frame drawn report counts
  // entries against.
  data.walk = SRenderData::SWalk();
  data.walk.entries = count;
  // Handles start at 1 and only grow, so 0 always means unregistered.
  const int handle = m_nextHandle++;
  m_registrations[handle] = SRegistration{&data, items};
  data.handle = handle;
  return count;
}

bool CRenderManager::EraseEntry(const SRenderItem* item) {
  const int kind = ListKind(item->renderType, item->layer);
  // Nodes are matched by address, not by value. After erase, the item pointer is dangling and must
  // not be used again.
  auto eraseFrom = [item](CRenderList& list) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (&*it == item) {
        list.erase(it);
        return true;
      }
    }
    return false;
  };
  // The list named by the entry's kind is probed first; the scan over all twelve lists is the slow
  // path.
  if (eraseFrom(m_pending[kind]) || eraseFrom(m_drawn[kind])) return true;
  // Not where its kind says (it was moved between lists): look everywhere rather
  // than leave a node that points at a gone renderer.
  for (int i = 0; i < kListCount; ++i)
    if (eraseFrom(m_pending[i]) || eraseFrom(m_drawn[i])) return true;
  return false;
}

void CRenderManager::ForgetMoves(const SRenderItem* item) {
  // Every queued move of the item is dropped, so ApplyListMoves never looks for a node this
  // removal is about to erase.
  m_listMoveQueue.erase(std::remove_if(m_listMoveQueue.begin(), m_listMoveQueue.end(),
                                       [item](const SListMove& move) { return move.item == item; }),
                        m_listMoveQueue.end());
}

void CRenderManager::RemoveRenderer(SRenderData& data, std::vector<SRenderItem*>& items) {
  sys::CScopedLock lock(sys::kLockRender);
  items.clear();
  auto it = m_registrations.find(data.handle);
  // The handle is zeroed before the lookup, so the data counts as unregistered even when the
  // handle was unknown.
  data.handle = 0;
  if (it == m_registrations.end()) return;
  for (SRenderItem* item : it->second.items) {
    // Moves are forgotten before the node is erased, while the pointer still names a live node.
    ForgetMoves(item);
    EraseEntry(item);
  }
  m_registrations.erase(it);
}

void CRenderManager::EnableRenderer(const SRenderData& data, const std::vector<SRenderItem*>&) {
  sys::CScopedLock lock(sys::kLockRender);
  // The items argument is not used; the registration's own item list is what gets changed.
  auto it = m_registrations.find(data.handle);
  if (it == m_registrations.end()) return;
  for (SRenderItem* item : it->second.items) {
    item->active = 1;
    // Placed where its owner stands now, not where it stood when it was last drawn.
    if (data.world) item->world = *data.world;
  }
}

void CRenderManager::TakePlacements() {
  // Only enabled renderers: a disabled one may belong to an object the loading
  // thread is still building.
  for (const auto& entry : m_registrations) {
    const SRegistration& registration = entry.second;
    const plat::Mat4* world = registration.data ? registration.data->world : nullptr;
    // The front entry's active flag stands for all of them, because Enable and Disable set every
    // entry of a registration together.
    if (!world || registration.items.empty() || !registration.items.front()->active) continue;
    for (SRenderItem* item : registration.items) item->world = *world;
  }
}

void CRenderManager::DisableRenderer(const SRenderData& data, const std::vector<SRenderItem*>&) {
  sys::CScopedLock lock(sys::kLockRender);
  auto it = m_registrations.find(data.handle);
  if (it == m_registrations.end()) return;
  // Only the flag changes; the entries stay in their lists, keeping their place in the sort order.
  for (SRenderItem* item : it->second.items) item->active = 0;
}

void CRenderManager::SetCastShadow(const SRenderData& data, const std::vector<SRenderItem*>&,
                                   bool cast) {
  sys::CScopedLock lock(sys::kLockRender);
  auto it = m_registrations.find(data.handle);
  if (it == m_registrations.end()) return;
  for (SRenderItem* item : it->second.items) item->shadowCaster = cast ? 1 : 0;
}

void CRenderManager::QueueMoves(const std::vector<SRenderItem*>& items, int toList) {
  sys::CScopedLock lock(sys::kLockRender);
  for (SRenderItem* item : items) m_listMoveQueue.push_back(SListMove{item, toList});
  // m_listMoves records that the queue is non-empty until ApplyListMoves clears both.
  m_listMoves = true;
}

void CRenderManager::QueueMoveToRenderList0(const std::vector<SRenderItem*>& items) {
  // List 0 is the mesh list and list 1 the particle list.
  QueueMoves(items, kListMesh);
}
void CRenderManager::QueueMoveToRenderList1(const std::vector<SRenderItem*>& items) {
  QueueMoves(items, kListParticle);
}

void CRenderManager::QueueMoveToRenderList0(int handle) {
  sys::CScopedLock lock(sys::kLockRender);
  auto it = m_registrations.find(handle);
  // QueueMoves takes the render lock again while it is held here, so that lock is taken
  // re-entrantly.
  if (it != m_registrations.end()) QueueMoves(it->second.items, kListMesh);
}

void CRenderManager::QueueMoveToRenderList1(int handle) {
  sys::CScopedLock lock(sys::kLockRender);
  auto it = m_registrations.find(handle);
  if (it != m_registrations.end()) QueueMoves(it->second.items, kListParticle);
}

void CRenderManager::ApplyListMoves() {
  const bool any = !m_listMoveQueue.empty();
  for (const SListMove& move : m_listMoveQueue) {
    // Moves run only between the drawn mesh and particle lists. A move to the particle list
    // searches the mesh list; any other target searches the particle list.
    const bool toParticles = move.toList == kListParticle;
    CRenderList& source = m_drawn[toParticles ? kListMesh : kListParticle];
    for (auto it = source.begin(); it != source.end(); ++it) {
      if (&*it != move.item) continue;
      // The layer is rewritten so that ListKind and StateLess agree with the list the entry now
      // sits in.
      it->layer = toParticles ? kLayerFrontScene : kLayerBackScene;
      // splice relinks the node without copying it, so SRenderItem pointers held by registrations
      // stay valid. An item not found (still pending, or already there) is skipped and its move
      // dropped.
      m_drawn[move.toList].splice(m_drawn[move.toList].end(), source, it);
      break;
    }
  }
  m_listMoveQueue.clear();
  m_listMoves = false;
  // After any move, only the mesh list is re-sorted in state order; the particle list keeps its
  // order with moved entries at its end.
  if (any) SortList(kListMesh, 0);
}

bool CRenderManager::EntryFound(const SRenderItem* item, bool drawnOnly) const {
  for (int i = 0; i < kListCount; ++i) {
    // With drawnOnly, the pending lists are not searched.
    for (const SRenderItem& entry : m_drawn[i])
      if (&entry == item) return true;
    if (drawnOnly) continue;
    for (const SRenderItem& entry : m_pending[i])
      if (&entry == item) return true;
  }
  return false;
}

size_t CRenderManager::GetRendererCount() const {
  sys::CScopedLock lock(sys::kLockRender);
  return m_registrations.size();
}

bool CRenderManager::IsRegistered(int handle) const {
  sys::CScopedLock lock(sys::kLockRender);
  return m_registrations.count(handle) != 0;
}

bool CRenderManager::IsInDrawnLists(int handle) const {
  sys::CScopedLock lock(sys::kLockRender);
  auto it = m_registrations.find(handle);
  // Despite the name, only the first entry's active flag is tested, not whether it has reached a
  // drawn list.
  return it != m_registrations.end() && !it->second.items.empty() &&
         it->second.items.front()->active;
}

int CRenderManager::GetRenderList(int handle) const {
  sys::CScopedLock lock(sys::kLockRender);
  auto it = m_registrations.find(handle);
  if (it == m_registrations.end() || it->second.items.empty()) return -1;
  const SRenderItem* first = it->second.items.front();
  // Only the drawn lists are searched, so the result stays -1 until a commit has taken the pending
  // entries over.
  for (int i = 0; i < kListCount; ++i)
    for (const SRenderItem& entry : m_drawn[i])
      if (&entry == first) return i;
  return -1;
}

size_t CRenderManager::GetCommittedDrawCount() const {
  sys::CScopedLock lock(sys::kLockRender);
  // The map works as a set: a renderer with several active entries counts once. Entries with null
  // data or a null renderer are not counted.
  std::unordered_map<const IRenderable*, int> renderers;
  for (const CRenderList& list : m_drawn)
    for (const SRenderItem& item : list)
      if (item.active && item.data && item.data->renderer) renderers[item.data->renderer] = 1;
  return renderers.size();
}

// --- Geometry and order -------------------------------------------------------------

bool CRenderManager::BoxInFrustum(const plat::Plane planes[6], const float boxMin[3],
                                  const float boxMax[3]) {
  // For each plane, the box corner farthest along the normal is tested; if even it is behind, the
  // whole box is. Example: plane (1,0,0,-5) with x from 2 to 4 tests x=4, giving -1, so the box is
  // out. With x from 2 to 6 it tests x=6, giving 1, so the box is kept. A result of exactly 0
  // counts as inside.
  for (int i = 0; i < 6; ++i) {
    const plat::Plane& p = planes[i];
    const float x = p.a >= 0.0f ? boxMax[0] : boxMin[0];
    const float y = p.b >= 0.0f ? boxMax[1] : boxMin[1];
    const float z = p.c >= 0.0f ? boxMax[2] : boxMin[2];
    if (p.a * x + p.b * y + p.c * z + p.d < 0.0f) return false;
  }
  return true;
}

bool CRenderManager::BoxInFrustum(const float boxMin[3], const float boxMax[3]) const {
  return BoxInFrustum(cullingPlanes, boxMin, boxMax);
}

void CRenderManager::SplitFrustumCorners(const SFrustumView& view, float nearDistance,
                                         float farDistance, plat::Vec3 corners[8]) {
  const plat::Vec3 up(view.up.x, view.up.y, -view.up.z);
  // The half-height at distance d is d·tan(fov/2), and the same h is used along `right`, so each
  // slice is square. Example: fov π/2 and d=10 give h=10.
  const float t = std::tan(view.fov * 0.5f);
  const float distances[2] = {nearDistance, farDistance};
  for (int k = 0; k < 2; ++k) {
    const float d = distances[k];
    const plat::Vec3 c = view.eye + view.forward * d;
    const float h = d * t;
    const plat::Vec3 r = view.right * h;
    const plat::Vec3 u = up * h;
    // In each slice the corner order is minus-right-minus-up, minus-right-plus-up,
    // plus-right-plus-up, plus-right-minus-up; near is indices 0 to 3 and far is 4 to 7.
    corners[k * 4 + 0] = c - r - u;
    corners[k * 4 + 1] = c - r + u;
    corners[k * 4 + 2] = c + r + u;
    corners[k * 4 + 3] = c + r - u;
  }
  plat::Vec3 centroid(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < 8; ++i) centroid = centroid + corners[i];
  centroid = centroid * (1.0f / 8.0f);
  // Each corner moves out by a tenth of its offset from the centroid: an offset of (10,0,0)
  // becomes (11,0,0).
  for (int i = 0; i < 8; ++i) corners[i] = corners[i] + (corners[i] - centroid) * 0.1f;
}

bool CRenderManager::StateLess(const SRenderItem& a, const SRenderItem& b) {
  if (a.layer != b.layer) return a.layer < b.layer;
  if (a.renderType != b.renderType) return a.renderType < b.renderType;
  if (a.effect != b.effect) return a.effect < b.effect;
  if (a.technique != b.technique) return a.technique < b.technique;
  if (a.currentMaterial != b.currentMaterial) return a.currentMaterial < b.currentMaterial;
  if (a.mesh != b.mesh) return a.mesh < b.mesh;
  if (a.lightmap != b.lightmap) return a.lightmap < b.lightmap;
  // std::less gives a total order on unrelated pointers, so two distinct entries never tie, and
  // the order does not depend on where entries were inserted.
  return std::less<const SRenderItem*>()(&a, &b);
}

float CRenderManager::SortDistance(const SRenderItem& item) const {
  // The squared distance is enough, since only the order is used; an entry without a position
  // sorts to +infinity, last.
  if (!item.position) return std::numeric_limits<float>::infinity();
  const plat::Vec3 d = *item.position - sortEye;
  const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
  // A NaN would make the order inconsistent: such entries go last with those
  // that have no position.
  return std::isnan(distance) ? std::numeric_limits<float>::infinity() : distance;
}

bool CRenderManager::EntryCloser(const SRenderItem& a, const SRenderItem& b) const {
  const float da = SortDistance(a);
  const float db = SortDistance(b);
  // Equal distances, including two infinities, fall back to the state order, which keeps the
  // comparison strict.
  if (da != db) return da < db;
  return StateLess(a, b);
}

bool CRenderManager::EntryLess(const SRenderItem& a, const SRenderItem& b, int mode) const {
  switch (mode) {
    case 0:
      return StateLess(a, b);
    case 1:
      return EntryCloser(a, b);
    case 2: {
      // Entries without a transform count as z 0; a NaN z as +infinity, so that
      // the order stays strict and weak.
      auto z = [](const SRenderItem& item) {
        const float value = item.position ? item.position->z : 0.0f;
        return std::isnan(value) ? std::numeric_limits<float>::infinity() : value;
      };
      const float za = z(a);
      const float zb = z(b);
      if (za != zb) return za < zb;
      // Equal z values are ordered by node address, as in StateLess.
      return std::less<const SRenderItem*>()(&a, &b);
    }
    default:
      // Equal entries must compare false: a sort with a comparator that answers
      // true for them has no defined result.
      return false;
  }
}

void CRenderManager::SortList(int kind, int mode) {
  // A kind outside the six lists is ignored. std::list::sort is stable and relinks nodes, so entry
  // pointers survive the sort.
  if (kind < 0 || kind >= kListCount) return;
  m_drawn[kind].sort(
      [this, mode](const SRenderItem& a, const SRenderItem& b) { return EntryLess(a, b, mode); });
}

}  // namespace gfx
}  // namespace vd
