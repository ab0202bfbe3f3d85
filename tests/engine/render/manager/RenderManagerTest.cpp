/*
 * Exercises the render manager mostly on one thread, with a second thread only where a commit has
 * to come from elsewhere. The fixture sends all log text into a string that tests search for
 * messages, and it initialises a fresh manager without a device for each test. Settings and
 * renderer entries are written on the pending side and reach the render side only in
 * CommitRenderData. Pending renderer entries and queued resource requests are taken over only when
 * commitRequested is set first, which is what Commit() does. The device subclass initialises the
 * manager a second time over a graphics manager built on the recording GPU back end, so creation
 * and device-loss paths can run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/buffers/VertexBuffer.h"
#include "engine/render/device/GraphicsManager.h"
#include "engine/render/manager/RenderManager.h"
#include "platform/gpu/Device.h"
#include "tests/support/LogRecorder.h"

namespace vd {
namespace {

using gfx::CRenderManager;
using gfx::SRenderData;
using gfx::SRenderItem;

// A scratch folder, removed with the fixture.
class Scratch {
public:
  // The process id in the folder name keeps parallel test processes apart; create_directories also
  // makes any missing parent under root.
  explicit Scratch(const std::string& root)
      : m_dir(root + "/rm_test_" + std::to_string(::getpid())) {
    std::filesystem::create_directories(m_dir);
  }
  // Removing the whole tree here cleans up every file Write made, even when an ASSERT ends the
  // test early, since Scratch objects are locals.
  ~Scratch() { std::filesystem::remove_all(m_dir); }
  // Bytes are written unchanged in binary mode. The ofstream temporary is destroyed, and so
  // flushed and closed, at the end of the statement, so the file is complete before the returned
  // path is used.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const std::string& Dir() const { return m_dir; }

private:
  std::string m_dir;
};

// Each test gets its own manager that has already been initialised without a device, plus the
// recorded log text.
class RenderManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The holder is installed before the recorder and before Init, so Init's messages and the
    // debug variables it registers land in this holder, where tests read them back.
    utl::SetLogSinks(&sinks);
    sinks.AddSink(new test::CLogRecorder(&log));
    ASSERT_TRUE(manager.Init(nullptr));
  }
  // Only the sinks are detached here; the manager and the renderer data are fixture members and go
  // when the fixture is destroyed.
  void TearDown() override { utl::SetLogSinks(nullptr); }

  // The main thread's per-frame commit.
  void Commit() {
    // Without this flag CommitRenderData moves settings but leaves pending entries and queued
    // requests where they are.
    manager.commitRequested = true;
    manager.CommitRenderData();
  }
  // Registration data of one renderer.
  SRenderData& Data(int type, int layer, const char* mesh = "m") {
    // Each SRenderData and its mesh-name hash is held by a unique_ptr in the fixture. The returned
    // reference and the meshName pointer therefore stay valid for the whole test, even when the
    // vectors grow and reallocate.
    auto data = std::make_unique<SRenderData>();
    data->renderType = type;
    data->layer = layer;
    names.push_back(std::make_unique<CStringHash>(mesh));
    data->meshName = names.back().get();
    datas.push_back(std::move(data));
    return *datas.back();
  }

  // This holds everything the recorder wrote. Tests clear it before a step so that a find only
  // sees that step's messages.
  std::string log;
  utl::CLogSinkHolder sinks;
  CRenderManager manager;
  std::vector<std::unique_ptr<SRenderData>> datas;
  std::vector<std::unique_ptr<CStringHash>> names;
};

// Between commits a setting keeps only its last write. Both the bool flags and the int game zone
// are copied from pending to render by a plain commit.
TEST_F(RenderManagerTest, AFlagChangedTwiceArrivesWithItsLastValue) {
  EXPECT_TRUE(manager.ssao.render);
  manager.ssao.Set(false);
  manager.ssao.Set(true);
  manager.depthOfField.Set(true);
  // The two writes to ssao cancel out before the commit, so only depthOfField shows a change here.
  EXPECT_FALSE(manager.depthOfField.render);  // the frame sees nothing before the commit
  manager.CommitRenderData();                 // no commit request needed for settings
  EXPECT_TRUE(manager.ssao.render);
  EXPECT_TRUE(manager.depthOfField.render);
  manager.gameZone.Set(3);
  manager.gameZone.Set(4);
  manager.CommitRenderData();
  EXPECT_EQ(manager.gameZone.render, 4);
}

// Debugging tools switch the decals through the variable Init registers: what they
// write reaches the frame as any pending setting does.
TEST_F(RenderManagerTest, TheDecalsVariableIsThePendingDecalFlag) {
  // This is a copy of the list, so the decals pointer aims into the local vector and stays valid
  // while later calls change the holder's list.
  const std::vector<utl::SDebugVariable> variables = sinks.DebugVariables();
  const utl::SDebugVariable* decals = nullptr;
  for (const utl::SDebugVariable& variable : variables)
    if (std::string(variable.name) == "decals") decals = &variable;
  ASSERT_NE(decals, nullptr);
  EXPECT_EQ(decals->type, 3);
  ASSERT_FALSE(manager.decals.render);
  *static_cast<bool*>(decals->address) = true;
  manager.CommitRenderData();
  EXPECT_TRUE(manager.decals.render);

  // The list keeps addresses: each manager's entry goes with it, and one initialised
  // again keeps a single entry.
  auto entries = [this](const void* address) {
    // This counts every entry with the given address, so a duplicate registration would show up as
    // 2.
    int n = 0;
    for (const utl::SDebugVariable& variable : sinks.DebugVariables())
      n += variable.address == address;
    return n;
  };
  const size_t length = sinks.DebugVariables().size();
  // Initialising the same manager again must not add a second entry, so the length stays as it
  // was.
  ASSERT_TRUE(manager.Init(nullptr));
  EXPECT_EQ(sinks.DebugVariables().size(), length);
  const void* gone = nullptr;
  {
    // The inner scope makes the second manager's destructor run before the following check, and
    // that destructor has to remove its own entry.
    CRenderManager second;
    ASSERT_TRUE(second.Init(nullptr));
    // The address is kept only to compare against the list after the object is gone; it is never
    // dereferenced.
    gone = &second.decals.pending;
    EXPECT_EQ(entries(gone), 1);
  }
  EXPECT_EQ(entries(gone), 0);
  EXPECT_EQ(entries(&manager.decals.pending), 1);
  EXPECT_EQ(sinks.DebugVariables().size(), length);
}

// The expected list depends on the layer as well as the type. A static renderer goes to the
// particle list in the front-scene layer and to the mesh list in the back-scene layer.
TEST_F(RenderManagerTest, EntriesLandInTheListOfTheirKind) {
  struct Case {
    int type, layer, list;
  } cases[] = {
      {gfx::kRenderTypeStatic, gfx::kLayerFrontScene, gfx::kListParticle},
      {gfx::kRenderTypeStatic, gfx::kLayerBackScene, gfx::kListMesh},
      {gfx::kRenderTypeDynamic, gfx::kLayerFloor, gfx::kListMesh},
      {gfx::kRenderTypeAnimation, gfx::kLayerFrontScene, gfx::kListMesh},
      {gfx::kRenderTypeParticles, gfx::kLayerFloor, gfx::kListParticle},
      {gfx::kRenderTypeWater, gfx::kLayerBackScene, gfx::kListWater},
      {gfx::kRenderTypeBackground, gfx::kLayerBackground, gfx::kListBackground},
      {gfx::kRenderTypeHud, gfx::kLayerHud, gfx::kListHud},
      {gfx::kRenderTypeMenu, gfx::kLayerMenu, gfx::kListMenu},
  };
  for (const Case& c : cases) {
    // The trace value packs the case into one number, for example type 2 with layer 3 prints 203.
    SCOPED_TRACE(c.type * 100 + c.layer);
    SRenderData& data = Data(c.type, c.layer);
    std::vector<SRenderItem*> items;
    // The return value is the number of entries created; a renderer without screen items makes
    // exactly one.
    ASSERT_EQ(manager.AddRenderer(data, items), 1);
    EXPECT_EQ(manager.PendingList(c.list).size(), 1u);
    EXPECT_EQ(manager.GetRenderList(data.handle), -1);  // not drawn before the commit
    Commit();
    EXPECT_EQ(manager.GetRenderList(data.handle), c.list);
    EXPECT_TRUE(manager.PendingList(c.list).empty());
    // Removing the renderer after the commit empties the drawn list again, so each case starts
    // with empty lists.
    manager.RemoveRenderer(data, items);
    EXPECT_TRUE(manager.DrawnList(c.list).empty());
  }
  // Nothing for an unknown type or a mesh renderer without a mesh.
  std::vector<SRenderItem*> items;
  // Type 3 here is the unknown type, and the second call has a static renderer whose mesh name is
  // empty; neither creates an entry.
  EXPECT_EQ(manager.AddRenderer(Data(3, 0), items), 0);
  EXPECT_EQ(manager.AddRenderer(Data(gfx::kRenderTypeStatic, 0, ""), items), 0);
}

TEST_F(RenderManagerTest, SwitchesReachOnlyTheRenderersOwnEntries) {
  SRenderData& a = Data(gfx::kRenderTypeHud, gfx::kLayerHud);
  // With three screen items, AddRenderer creates three entries for a, while b gets one.
  a.screenItemCount = 3;
  SRenderData& b = Data(gfx::kRenderTypeHud, gfx::kLayerHud);
  std::vector<SRenderItem*> itemsA, itemsB;
  ASSERT_EQ(manager.AddRenderer(a, itemsA), 3);
  ASSERT_EQ(manager.AddRenderer(b, itemsB), 1);
  Commit();
  manager.DisableRenderer(a, itemsA);
  manager.SetCastShadow(a, itemsA, false);
  // Disabling and turning off the shadow both change only the entries in itemsA, and they change
  // every one of them.
  for (const SRenderItem* item : itemsA) EXPECT_FALSE(item->active || item->shadowCaster);
  EXPECT_TRUE(itemsB[0]->active && itemsB[0]->shadowCaster);
  manager.EnableRenderer(a, itemsA);
  EXPECT_TRUE(manager.IsInDrawnLists(a.handle));
  manager.RemoveRenderer(a, itemsA);
  EXPECT_EQ(manager.DrawnList(gfx::kListHud).size(), 1u);
  // RemoveRenderer empties the caller's item vector, which is why the later DisableRenderer on a
  // has nothing left to switch.
  EXPECT_TRUE(itemsA.empty());
  // Switching a removed renderer touches nothing.
  manager.DisableRenderer(a, itemsA);
  EXPECT_TRUE(itemsB[0]->active);
}

TEST_F(RenderManagerTest, ListMovesAndARemovalBeforeTheMove) {
  SRenderData& a = Data(gfx::kRenderTypeStatic, gfx::kLayerBackScene);
  SRenderData& b = Data(gfx::kRenderTypeStatic, gfx::kLayerBackScene);
  std::vector<SRenderItem*> itemsA, itemsB;
  manager.AddRenderer(a, itemsA);
  manager.AddRenderer(b, itemsB);
  // Queued before the entries are drawn: the commit takes the pending entries
  // over first, then moves them.
  manager.QueueMoveToRenderList1(itemsA);
  // The entries are still pending, so this commit needs the request. Every later move is applied
  // by a plain CommitRenderData.
  Commit();
  EXPECT_EQ(manager.GetRenderList(a.handle), gfx::kListParticle);
  // An entry that is not in the source list stays where it is.
  manager.QueueMoveToRenderList1(itemsA);
  manager.CommitRenderData();
  EXPECT_EQ(manager.GetRenderList(a.handle), gfx::kListParticle);
  EXPECT_EQ(manager.DrawnList(gfx::kListParticle).size(), 1u);
  // As the checks show, List0 is the mesh list and List1 is the particle list.
  manager.QueueMoveToRenderList0(itemsA);
  manager.CommitRenderData();
  EXPECT_EQ(manager.GetRenderList(a.handle), gfx::kListMesh);
  manager.QueueMoveToRenderList1(itemsA);
  manager.QueueMoveToRenderList1(itemsB);
  // A renderer removed while its move waits must not leave a dangling handle.
  manager.RemoveRenderer(b, itemsB);
  manager.CommitRenderData();
  EXPECT_EQ(manager.GetRenderList(a.handle), gfx::kListParticle);
  // A move also sets the entry's layer: front scene on the particle list and back scene on the
  // mesh list, the same pairing as in the list table above.
  EXPECT_EQ(itemsA[0]->layer, gfx::kLayerFrontScene);
  EXPECT_EQ(manager.DrawnList(gfx::kListParticle).size(), 1u);
  // The handle overload moves the same entry as the item-vector overload.
  manager.QueueMoveToRenderList0(a.handle);
  manager.CommitRenderData();
  EXPECT_EQ(manager.GetRenderList(a.handle), gfx::kListMesh);
  EXPECT_EQ(itemsA[0]->layer, gfx::kLayerBackScene);
  // Moves asked both ways before one commit: the entry ends where the last one sends it.
  for (const int last : {gfx::kListParticle, gfx::kListMesh, gfx::kListParticle}) {
    if (last == gfx::kListParticle) {
      manager.QueueMoveToRenderList0(itemsA);
      manager.QueueMoveToRenderList1(itemsA);
    } else {
      manager.QueueMoveToRenderList1(itemsA);
      manager.QueueMoveToRenderList0(itemsA);
    }
    manager.CommitRenderData();
    EXPECT_EQ(manager.GetRenderList(a.handle), last);
  }
}

TEST_F(RenderManagerTest, EntryLessIsAStrictWeakOrder) {
  SRenderItem a, b;
  // Mode -1 is included, so any mode has to keep an entry from being less than itself.
  for (int mode : {0, 1, 2, 3, -1}) {
    EXPECT_FALSE(manager.EntryLess(a, a, mode)) << mode;
  }
  // Mode 0: layer first, then type, effect, technique, material, mesh, lightmap.
  a.layer = 1;
  b.layer = 2;
  // b's negative type has no effect while the layers differ, because the layer is compared first.
  b.renderType = -5;
  EXPECT_TRUE(manager.EntryLess(a, b, 0));
  EXPECT_FALSE(manager.EntryLess(b, a, 0));
  b.layer = 1;
  // Once the layers are equal, the type decides: b's -5 is below a's 0.
  EXPECT_TRUE(manager.EntryLess(b, a, 0));
  b.renderType = 0;
  a.effect = 1;
  b.effect = 0xFFFFFFF0u;  // unsigned: the large hash comes last
  EXPECT_TRUE(manager.EntryLess(a, b, 0));
  b.effect = 1;
  // The material is compared as a signed value, so -1 comes before 0.
  a.currentMaterial = -1;
  EXPECT_TRUE(manager.EntryLess(a, b, 0));
  // Equal keys fall back to the addresses: exactly one of the two comes first.
  a.currentMaterial = 0;
  EXPECT_NE(manager.EntryLess(a, b, 0), manager.EntryLess(b, a, 0));
  // Mode 2: smaller z first.
  plat::Vec3 pa(0, 0, 5), pb(0, 0, -1);
  // The positions point to locals that outlive every EntryLess call below.
  a.position = &pa;
  b.position = &pb;
  EXPECT_TRUE(manager.EntryLess(b, a, 2));
  EXPECT_FALSE(manager.EntryLess(a, b, 2));
  // For an unknown mode neither entry is less, so the two count as equal.
  EXPECT_FALSE(manager.EntryLess(a, b, 7));
  EXPECT_FALSE(manager.EntryLess(b, a, 7));
}

// A plane (a, b, c, d) counts a point as inside when a*x + b*y + c*z + d >= 0. The fourth case
// ends at x = -10.5, which gives -10.5 + 10 = -0.5 against the first plane, so the whole box is
// outside it.
TEST_F(RenderManagerTest, BoxInFrustumAgainstKnownPlanes) {
  // The cube -10..10 on every axis, normals inwards.
  const plat::Plane planes[6] = {{1, 0, 0, 10},  {-1, 0, 0, 10}, {0, 1, 0, 10},
                                 {0, -1, 0, 10}, {0, 0, 1, 10},  {0, 0, -1, 10}};
  struct Case {
    float min[3], max[3];
    bool in;
  } cases[] = {
      {{-1, -1, -1}, {1, 1, 1}, true},         // inside
      {{9, 9, 9}, {20, 20, 20}, true},         // straddles a corner
      {{11, 0, 0}, {12, 1, 1}, false},         // beyond +x
      {{-30, -1, -1}, {-10.5f, 1, 1}, false},  // beyond -x
      {{-30, -30, -30}, {30, 30, 30}, true},   // encloses the frustum
      {{0, 0, 10}, {0, 0, 10}, true},          // touching counts as inside
  };
  // BoxInFrustum is static, so it needs no initialised manager.
  for (const Case& c : cases) EXPECT_EQ(CRenderManager::BoxInFrustum(planes, c.min, c.max), c.in);
}

TEST_F(RenderManagerTest, SplitCornersOfAKnownCamera) {
  gfx::SFrustumView view;
  view.eye = plat::Vec3(0, 0, 0);
  view.forward = plat::Vec3(0, 0, -1);
  view.right = plat::Vec3(1, 0, 0);
  view.up = plat::Vec3(0, 1, 0);
  view.fov = 2.0f * std::atan(1.0f);  // 90 degrees: the half-size equals the distance
  plat::Vec3 corners[8];
  // The slice runs from distance 1 to distance 3 along forward.
  CRenderManager::SplitFrustumCorners(view, 1.0f, 3.0f, corners);
  // Before the push: near corners at z -1 with x, y = +-1, far at z -3 with +-3; the
  // centroid is (0, 0, -2).
  const plat::Vec3 expected[8] = {
      {-1.1f, -1.1f, -0.9f}, {-1.1f, 1.1f, -0.9f}, {1.1f, 1.1f, -0.9f}, {1.1f, -1.1f, -0.9f},
      {-3.3f, -3.3f, -3.1f}, {-3.3f, 3.3f, -3.1f}, {3.3f, 3.3f, -3.1f}, {3.3f, -3.3f, -3.1f}};
  // Each corner is pushed out from the centroid by a factor of 1.1. For example, the near corner
  // (-1, -1, -1) becomes (0, 0, -2) + 1.1 * (-1, -1, 1) = (-1.1, -1.1, -0.9).
  for (int i = 0; i < 8; ++i) {
    EXPECT_NEAR(corners[i].x, expected[i].x, 1e-5f) << i;
    EXPECT_NEAR(corners[i].y, expected[i].y, 1e-5f) << i;
    EXPECT_NEAR(corners[i].z, expected[i].z, 1e-5f) << i;
  }
  // The up axis enters with its third component negated.
  view.up = plat::Vec3(0, 0, 1);
  // With near equal to far, all eight corners share a distance, and the centroid is (0, 0, -1).
  CRenderManager::SplitFrustumCorners(view, 1.0f, 1.0f, corners);
  // The pushed value is -1 + 1.1 * (-2 - (-1)) = -2.1.
  EXPECT_NEAR(corners[1].z, -2.1f, 1e-5f);  // (-1, 0, -2) before the push from (0, 0, -1)
}

TEST_F(RenderManagerTest, QualityPresets) {
  // Preset 3 leaves the screen shadow size at 512, as the later check of the render value shows,
  // so no rebuild of the shadow targets is asked for.
  manager.ApplyQualityPreset(3, false, true, false, true);
  manager.CommitRenderData();
  EXPECT_TRUE(manager.shadows.render);
  EXPECT_TRUE(manager.pcf.render);
  EXPECT_FALSE(manager.screenShadows.render);
  EXPECT_FALSE(manager.halfResolutionShadows.render);
  EXPECT_FALSE(manager.ssao.render);
  EXPECT_TRUE(manager.glow.render && manager.decals.render && manager.depthMap.render);
  EXPECT_FALSE(manager.recreateShadowTargets);
  // A new size reaches the frame (and its rebuild request) with the commit only.
  manager.ApplyQualityPreset(4, true, true, true, true);
  EXPECT_EQ(manager.screenShadowSize.pending, 256);
  EXPECT_EQ(manager.screenShadowSize.render, 512);
  EXPECT_FALSE(manager.recreateShadowTargets);
  manager.CommitRenderData();
  EXPECT_EQ(manager.screenShadowSize.render, 256);
  EXPECT_TRUE(manager.recreateShadowTargets);
  // The commit sets this flag but never clears it, so the test resets it to see whether the next
  // commit sets it again.
  manager.recreateShadowTargets = false;
  manager.ApplyQualityPreset(4, true, true, true, true);
  manager.CommitRenderData();
  EXPECT_FALSE(manager.recreateShadowTargets);  // no change of size
  manager.ApplyQualityPreset(1, true, true, true, true);
  // The new preset's shadow resolution, like every other setting, stays unseen by the frame until
  // the commit.
  EXPECT_FALSE(manager.halfResolutionShadows.render);
  manager.CommitRenderData();
  EXPECT_TRUE(manager.halfResolutionShadows.render);
  EXPECT_FALSE(manager.pcf.render);
}

// A ring of 21 slots accepts 20 pushes, and the 21st fails until a pop frees a slot. Pops return
// the pointers in push order and nullptr once the ring is empty.
TEST_F(RenderManagerTest, RingHoldsOneFewerThanItsSlots) {
  gfx::CRequestRing<int> ring(21);
  int values[21];
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(ring.Push(&values[i])) << i;
  EXPECT_FALSE(ring.Push(&values[20]));
  EXPECT_EQ(ring.Pop(), &values[0]);
  // The slot freed by the pop is reused at the start of the storage, and order is still kept
  // across the wrap.
  EXPECT_TRUE(ring.Push(&values[20]));  // wraps around
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(ring.Pop(), &values[i]);
  EXPECT_EQ(ring.Pop(), nullptr);
}

TEST_F(RenderManagerTest, TablesKeepTheFirstAndOnlyDeleteWhatTheyOwn) {
  manager.LoadTexture(CStringHash("t"), nullptr, "test/dxt1.dds", 0);
  const gfx::CTexture* first = manager.FindTexture(CStringHash("t"));
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->fileSize, 0u);
  // The name differs only in case and hashes the same as "t", so the existing entry with its dxt1
  // path stays and the new request is dropped.
  manager.LoadTexture(CStringHash("T"), nullptr, "test/dxt5.dds", 2);  // same name, other case
  EXPECT_EQ(manager.FindTexture(CStringHash("t")), first);
  EXPECT_EQ(manager.FindTexture(CStringHash("t"))->path, "Data/textures/test/dxt1.dds");

  utl::CStringHashMap<gfx::CTexture> borrowed;
  // With ownsValues at 0, RemoveAll leaves the stack object kept alone. Afterwards the flag is
  // back at 1, so a borrowing map has to clear it again before each fill.
  borrowed.ownsValues = 0;
  gfx::CTexture kept;
  borrowed.Add(CStringHash("k"), &kept);
  borrowed.RemoveAll();  // must not delete a value it does not own
  EXPECT_EQ(borrowed.Size(), 0u);
  EXPECT_EQ(borrowed.ownsValues, 1);

  gfx::SMaterial record;
  gfx::SetMaterialTextureNames(record, 4, "a", "b", "c", "d");
  // After the second call the id is 5, slot 0 has no name, slots 1 and 2 still hold b and c, and
  // slot 3 takes e.
  gfx::SetMaterialTextureNames(record, 5, "", "", nullptr, "e");
  EXPECT_EQ(record.id, 5);
  EXPECT_TRUE(record.names[0].IsNoName());
  EXPECT_EQ(record.names[1], CStringHash("b"));
  EXPECT_EQ(record.names[2], CStringHash("c"));
  EXPECT_EQ(record.names[3], CStringHash("e"));
}

// Kind 0 uses the given folder or none, kind 1 uses 3DTextures, kind 2 uses cubeTextures, and the
// unlisted kind 7 gets no subfolder.
TEST_F(RenderManagerTest, TexturePathsPerKindAndLanguage) {
  struct Case {
    const char* folder;
    const char* file;
    uint32_t kind;
    const char* path;
  } cases[] = {
      {nullptr, "eng/hud/x.dds", 0, "Data/textures/eng/hud/x.dds"},
      {"lightmaps", "lm.dds", 0, "Data/textures/lightmaps/lm.dds"},
      {nullptr, "v.dds", 1, "Data/textures/3DTextures/v.dds"},
      {nullptr, "c.dds", 2, "Data/textures/cubeTextures/c.dds"},
      {nullptr, "o.dds", 7, "Data/textures/o.dds"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const std::string id = "id" + std::to_string(i++);
    manager.LoadTexture(CStringHash(id.c_str()), c.folder, c.file, c.kind);
    const gfx::CTexture* texture = manager.FindTexture(CStringHash(id.c_str()));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->path, c.path);
    // None of these files exists, yet each texture stays in the table while the failed read is
    // logged with its full path.
    EXPECT_NE(log.find(c.path), std::string::npos);  // none of them exists
  }
  // A folder where the file belongs: ftell says 2^63 - 1 of it, which once was
  // allocated; it is refused like a missing file.
  {
    Scratch scratch("Data/textures");
    // LoadTexture adds the Data/textures/ prefix itself, so only the part below it is passed.
    const std::string folder = scratch.Dir().substr(std::string("Data/textures/").size());
    // This makes a directory that carries a texture file's name, so opening it can succeed even
    // though it is not a regular file.
    std::filesystem::create_directories(scratch.Dir() + "/folder.dds");
    log.clear();
    manager.LoadTexture(CStringHash("folder"), nullptr, (folder + "/folder.dds").c_str(), 0);
    const gfx::CTexture* texture = manager.FindTexture(CStringHash("folder"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->fileData, nullptr);
    EXPECT_EQ(texture->fileSize, 0u);
    EXPECT_NE(log.find(folder + "/folder.dds"), std::string::npos) << log;
  }
  // No id or no file: nothing.
  manager.LoadTexture(CStringHash(), nullptr, "x.dds", 0);
  manager.LoadTexture(CStringHash("n"), nullptr, "", 0);
  // Six entries remain: the five cases and the folder; the two empty requests added nothing.
  EXPECT_EQ(manager.GetTextureCount(), 6u);
}

TEST_F(RenderManagerTest, MeshesGoodAndBad) {
  Scratch scratch("Data/meshes");
  const std::string dir = scratch.Dir().substr(std::string("Data/meshes/").size());
  manager.LoadMesh(CStringHash("test_cube.mesh"));
  // The second name hashes the same as the first, so the file is read only once.
  manager.LoadMesh(CStringHash("TEST_cube.mesh"));  // read once
  EXPECT_EQ(manager.GetMeshCount(), 1u);
  gfx::IVertexBuffer* cube = manager.FindMesh(CStringHash("test_cube.mesh"));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->GetSubsetCount(), 2u);

  std::ifstream in("Data/meshes/test_cube.mesh", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file has to be longer than 48 bytes so that the substr cuts used for the bad variants fall
  // inside it.
  ASSERT_GT(good.size(), 48u);
  // The bad variants are a file cut at 30 bytes, a file one byte short, a file with bytes 32 to 35
  // replaced, and an empty file.
  const std::string bad[] = {good.substr(0, 30), good.substr(0, good.size() - 1),
                             good.substr(0, 32) + std::string("\x0F\0\0\0", 4) + good.substr(36),
                             ""};
  for (size_t i = 0; i < std::size(bad); ++i) {
    const std::string name = dir + "/bad" + std::to_string(i) + ".mesh";
    scratch.Write("bad" + std::to_string(i) + ".mesh", bad[i]);
    log.clear();
    manager.LoadMesh(CStringHash(name.c_str()));
    // Each rejected file is logged with its name and added to nothing.
    EXPECT_NE(log.find(name), std::string::npos) << i << ": " << log;
    log.clear();
    // Looking up a mesh that failed to load gives null and logs its own message with the name.
    EXPECT_EQ(manager.FindMesh(CStringHash(name.c_str())), nullptr) << i;
    EXPECT_NE(log.find("Trying to render a mesh that has not been loaded: " + name),
              std::string::npos);
  }
  EXPECT_EQ(manager.GetMeshCount(), 1u);
}

TEST_F(RenderManagerTest, XmlLibraries) {
  Scratch scratch(std::filesystem::temp_directory_path().string());
  const std::string textures =
      scratch.Write("t.xml",
                    "<textures><texture id=\"a\" file=\"a.dds\" type=\"3D\"/><texture id=\"b\" "
                    "file=\"b.dds\" type=\"bogus\"/>"
                    "<texture id=\"c\" file=\"c.dds\" type=\"2D\"/><other id=\"d\" file=\"d.dds\" "
                    "type=\"2d\"/></textures>");
  EXPECT_TRUE(manager.LoadTextures(textures.c_str()));
  // The type attribute maps "3D" to 1 and "2D" to 0. An unknown value keeps whatever kind was used
  // before, and elements other than texture are skipped.
  EXPECT_EQ(manager.FindTexture(CStringHash("a"))->type, 1u);
  EXPECT_EQ(manager.FindTexture(CStringHash("b"))->type, 1u);  // the previous kind stays
  EXPECT_EQ(manager.FindTexture(CStringHash("c"))->type, 0u);
  EXPECT_EQ(manager.FindTexture(CStringHash("d")), nullptr);

  const std::string materials =
      scratch.Write("m.xml",
                    "<materials><material id=\"7\"><key name=\"LightMap\" id=\"lm7\" "
                    "file=\"lm7.dds\"/></material>"
                    "<material id=\"8\"><key name=\"topdiffuse\" id=\"d8\" file=\"d8.dds\"/>"
                    "<key name=\"normal\" id=\"n8\" file=\"n8.dds\"/><key name=\"glow\" id=\"g8\" "
                    "file=\"g8.dds\"/></material>"
                    "</materials>");
  EXPECT_TRUE(manager.LoadMaterials(materials.c_str()));
  const gfx::SMaterial* seven = manager.FindMaterial(7);
  ASSERT_NE(seven, nullptr);
  // Material 7 has only a lightmap. Its four name slots stay empty, and the lightmap goes into the
  // texture table under the lightmaps folder.
  for (const CStringHash& name : seven->names) EXPECT_TRUE(name.IsNoName());
  EXPECT_EQ(manager.FindTexture(CStringHash("lm7"))->path, "Data/textures/lightmaps/lm7.dds");
  // topdiffuse fills slot 0 and normal fills slot 3. The glow key loads nothing.
  EXPECT_EQ(manager.FindMaterial(8)->names[0], CStringHash("d8"));
  EXPECT_EQ(manager.FindMaterial(8)->names[3], CStringHash("n8"));
  EXPECT_EQ(manager.FindTexture(CStringHash("g8")), nullptr);
  // A known material id still loads its lightmap; its other textures are not read.
  const std::string again = scratch.Write(
      "m2.xml",
      "<materials><material id=\"8\"><key name=\"lightmap\" id=\"lm8\" file=\"lm8.dds\"/>"
      "<key name=\"specular\" id=\"s8\" file=\"s8.dds\"/></material></materials>");
  // Material 8 is already known, so from this file only its lightmap key is read, which leaves
  // slot 2 empty.
  EXPECT_TRUE(manager.LoadMaterials(again.c_str()));
  EXPECT_NE(manager.FindTexture(CStringHash("lm8")), nullptr);
  EXPECT_EQ(manager.FindTexture(CStringHash("s8")), nullptr);
  EXPECT_TRUE(manager.FindMaterial(8)->names[2].IsNoName());

  const std::string shaders =
      scratch.Write("s.xml", "<shaders><shader fileName=\"fx\"/><shader fileName=\"\"/></shaders>");
  // Each fileName becomes Data/shaders/ plus the name plus .fxo. The empty name is still queued,
  // under kNoNameHash.
  EXPECT_TRUE(manager.LoadShaders(shaders.c_str()));
  ASSERT_NE(manager.FindShader(CStringHash("fx")), nullptr);
  EXPECT_EQ(manager.FindShader(CStringHash("fx"))->fileName, "Data/shaders/fx.fxo");
  ASSERT_NE(manager.queuedShaders.Find(kNoNameHash), nullptr);
  EXPECT_EQ(manager.queuedShaders.Find(kNoNameHash)->fileName, "Data/shaders/.fxo");

  const std::string graph =
      scratch.Write("g.xml",
                    "<visibility_geometry_zone_groups count=\"3\">"
                    "<game_zone lua_id=\"2\"><geometry_zone_group_visible "
                    "id=\"g1\"/><geometry_zone_group_visible id=\"\"/></game_zone>"
                    "<game_zone lua_id=\"3\"><geometry_zone_group_visible id=\"g9\"/></game_zone>"
                    "<game_zone lua_id=\"-1\"/></visibility_geometry_zone_groups>");
  // A count of 3 allows zones 0 to 2. Zones 3 and -1 are logged and skipped, and the empty group
  // id is stored as kNoNameHash. The groups appear only after the commit.
  EXPECT_TRUE(manager.LoadSceneGraph(graph.c_str()));
  EXPECT_NE(log.find("lua_id 3 outside 0..2"), std::string::npos) << log;
  EXPECT_NE(log.find("lua_id -1 outside"), std::string::npos) << log;
  Commit();
  ASSERT_EQ(manager.zoneGroups.size(), 3u);
  EXPECT_TRUE(manager.zoneGroups[0].empty());
  EXPECT_EQ(manager.zoneGroups[2], (std::list<uint32_t>{CStringHash("g1").GetHash(), kNoNameHash}));
  // Clearing also goes through a commit before zoneGroups is seen empty.
  manager.ClearLevelSettings();
  manager.CommitRenderData();
  EXPECT_TRUE(manager.zoneGroups.empty());

  const std::string dof = scratch.Write("d.xml",
                                        "<dof_params><key id=\"dof_max_blur\" value=\"0.5\"/><key "
                                        "id=\"other\" value=\"9\"/><key "
                                        "id=\"dof_far_max_blur_plane_dist\" value=\"1e39\"/>"
                                        "</dof_params>");
  EXPECT_TRUE(manager.LoadDoFParams(dof.c_str()));
  EXPECT_FLOAT_EQ(manager.dofMaxBlur, 0.5f);
  // No key in the file names the focal plane, so it keeps the value it had.
  EXPECT_FLOAT_EQ(manager.dofFocalPlane, 7.66f);
  // Beyond the float range: refused with its name, the value before it stays.
  EXPECT_FLOAT_EQ(manager.dofFarMaxBlurPlane, 100.0f);
  EXPECT_NE(log.find("dof_far_max_blur_plane_dist value 1e39 refused"), std::string::npos) << log;

  // Missing and malformed files: false, logged with their names.
  EXPECT_FALSE(manager.LoadTextures("Data/xml/no_such_list.xml"));
  EXPECT_NE(log.find("Data/xml/no_such_list.xml"), std::string::npos);
  const std::string broken = scratch.Write("b.xml", "<textures><texture id=");
  EXPECT_FALSE(manager.LoadTextures(broken.c_str()));
  EXPECT_NE(log.find(broken), std::string::npos);
}

// Ids, counts and zone numbers past 32 bits are refused, not read as their low bits:
// 4294967303 would overwrite material 7, a count of 4294967299 admit three zones.
TEST_F(RenderManagerTest, LibraryNumbersPast32BitsAreRefused) {
  Scratch scratch(std::filesystem::temp_directory_path().string());
  const std::string materials = scratch.Write(
      "wide_m.xml",
      "<materials><material id=\"7\"><key name=\"topdiffuse\" id=\"d7\" file=\"d7.dds\"/>"
      "</material><material id=\"4294967303\"><key name=\"topdiffuse\" id=\"w7\" "
      "file=\"w7.dds\"/></material><material id=\"\"><key name=\"topdiffuse\" id=\"e0\" "
      "file=\"e0.dds\"/></material></materials>");
  // The file still loads despite the wide id and the empty id. The wide one would alias material 7
  // if truncated, and the empty one does not become material 0.
  EXPECT_TRUE(manager.LoadMaterials(materials.c_str()));
  ASSERT_NE(manager.FindMaterial(7), nullptr);
  EXPECT_EQ(manager.FindMaterial(7)->names[0], CStringHash("d7"));
  EXPECT_EQ(manager.FindTexture(CStringHash("w7")), nullptr);
  EXPECT_EQ(manager.FindMaterial(0), nullptr);
  EXPECT_NE(log.find("material id \"4294967303\""), std::string::npos) << log;

  const struct {
    const char* count;
    const char* luaId;
    size_t zones;  // 0: the file is refused
  } graphs[] = {{"4294967299", "2", 0}, {"3", "4294967298", 3}, {"three", "2", 0}};
  for (const auto& g : graphs) {
    const std::string graph = scratch.Write(
        "wide_g.xml", std::string("<visibility_geometry_zone_groups count=\"") + g.count +
                          "\"><game_zone lua_id=\"" + g.luaId +
                          "\"><geometry_zone_group_visible id=\"g1\"/></game_zone>"
                          "</visibility_geometry_zone_groups>");
    EXPECT_EQ(manager.LoadSceneGraph(graph.c_str()), g.zones != 0) << g.count;
    // The commit publishes this file's zones, and the clear with its commit at the end of each
    // round gives every round an empty start.
    Commit();
    EXPECT_EQ(manager.zoneGroups.size(), g.zones) << g.count;
    for (const auto& zone : manager.zoneGroups) EXPECT_TRUE(zone.empty()) << g.luaId;
    manager.ClearLevelSettings();
    manager.CommitRenderData();
  }
  EXPECT_NE(log.find("zone count \"4294967299\" refused"), std::string::npos) << log;
  EXPECT_NE(log.find("lua_id 4294967298 outside 0..2"), std::string::npos) << log;
}

TEST_F(RenderManagerTest, RequestedCommitReturnsOnceTheRenderThreadHasCommitted) {
  // The render thread waits for renderBegin, which the second callback sets. The first callback
  // blocks on renderEnd.
  plat::Event renderBegin(false, false), renderEnd(false, true);
  std::atomic<bool> committed{false};
  std::thread render([&] {
    renderBegin.Wait();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the frame
    committed = true;
    manager.CommitRenderData();
  });
  SRenderData& data = Data(gfx::kRenderTypeWater, gfx::kLayerBackScene);
  std::vector<SRenderItem*> items;
  manager.AddRenderer(data, items);
  // The call must not return before the render thread's commit has run. Because committed is set
  // just before that commit, an early return would see false.
  manager.RequestRenderDataCommit([&] { renderEnd.Wait(); }, [&] { renderBegin.Set(); });
  EXPECT_TRUE(committed);
  EXPECT_EQ(manager.GetRenderList(data.handle), gfx::kListWater);
  // The render thread's commit took over the request and cleared the flag.
  EXPECT_FALSE(manager.commitRequested);
  render.join();
}

// A render manager whose graphics device is the recording back end.
class RenderManagerDeviceTest : public RenderManagerTest {
protected:
  void SetUp() override {
    RenderManagerTest::SetUp();
    recorder = std::make_shared<plat::gpu::Recorder>();
    // Every GPU the graphics manager creates records into the same shared recorder, which the
    // fixture keeps.
    graphics.gpuFactory = [this](plat::Window*, std::string*) {
      return plat::gpu::CreateRecordingGpu(recorder);
    };
    ASSERT_TRUE(graphics.Init(64, 64, 0));
    // This second Init, now with a device, follows the base SetUp's Init without one, as a manager
    // that is initialised again.
    ASSERT_TRUE(manager.Init(&graphics));
  }
  void TearDown() override {
    // The manager is shut down before the graphics manager releases the device, and only then are
    // the log sinks detached.
    manager.Shutdown();
    graphics.Release();
    RenderManagerTest::TearDown();
  }

  std::shared_ptr<plat::gpu::Recorder> recorder;
  gfx::CGraphicsManager graphics;
};

TEST_F(RenderManagerDeviceTest, RequestsAreCreatedByTheCommitThatTakesThemOver) {
  struct Case {
    const char* id;
    const char* folder;
    const char* file;
    uint32_t kind;
    bool made;
  } cases[] = {
      {"flat", nullptr, "test/dxt1.dds", 0, true},   {"png", "test", "png.png", 0, true},
      {"cube", "test", "cube.dds", 2, true},         {"volume", "test", "volume.dds", 1, true},
      {"wrong", nullptr, "test/cube.dds", 0, false}, {"odd", nullptr, "test/dxt1.dds", 5, false},
  };
  // All requests are queued; their files are read now, as the fileData check after the plain
  // commit shows.
  for (const Case& c : cases) manager.LoadTexture(CStringHash(c.id), c.folder, c.file, c.kind);
  manager.CommitRenderData();  // a plain frame's commit creates nothing from the lists
  EXPECT_NE(manager.FindTexture(CStringHash("flat"))->fileData, nullptr);
  // This requested commit creates the device textures. The wrong kind and the unknown kind 5 make
  // nothing, but their file data is freed too.
  Commit();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const gfx::CTexture* texture = manager.textures.Find(CStringHash(c.id));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetDeviceTexture() != nullptr, c.made);
    EXPECT_EQ(texture->fileData, nullptr);  // freed also when nothing was made
  }
  // The mismatch between the cube file and kind 0 is logged with the full path.
  EXPECT_NE(log.find("Data/textures/test/cube.dds is not of the kind"), std::string::npos) << log;
  EXPECT_TRUE(manager.queuedTextures.Entries().empty());
}

TEST_F(RenderManagerDeviceTest, LostAndResetDeviceReleaseAndRestoreTargets) {
  plat::gpu::Viewport viewport{0, 0, 32, 32, 0.0f, 1.0f};
  // Slot 3 gets a real target so that losing and resetting the device have something to release
  // and rebuild.
  gfx::CRenderTarget& target = manager.renderTargets[3];
  ASSERT_TRUE(target.Create(&graphics, 32, 32, plat::gpu::kFmtA8R8G8B8, false, plat::gpu::kFmtD16,
                            true, true, viewport));
  ASSERT_NE(target.texture, nullptr);
  // A debug font goes and comes back with the rest.
  struct SFont : gfx::IDebugFont {
    void OnLostDevice() override { calls += 'L'; }
    void OnResetDevice() override { calls += 'R'; }
    std::string calls;
  } font;
  manager.debugFont = &font;
  // Losing the device releases both the texture and the surface, and the font is told before the
  // reset.
  manager.OnLostDevice();
  EXPECT_EQ(target.texture, nullptr);
  EXPECT_EQ(target.surface, nullptr);
  EXPECT_EQ(font.calls, "L");
  // Resetting recreates both from the parameters given at creation, and it calls the font after
  // its lost call.
  manager.OnResetDevice();
  EXPECT_NE(target.texture, nullptr);
  EXPECT_NE(target.surface, nullptr);
  EXPECT_EQ(font.calls, "LR");
  manager.debugFont = nullptr;
  manager.OnLostDevice();  // and without one the steps run as before
  manager.OnResetDevice();
  EXPECT_NE(target.texture, nullptr);
  // A target that was never made stays empty.
  EXPECT_EQ(manager.renderTargets[4].texture, nullptr);
}

}  // namespace
}  // namespace vd
