// Writes the loading scene: the corner of the city in which the player waits while the
// level loads, the west end of the diagonal street where play begins (the same house
// fronts, end wall, pavements and street as the level, in the level's own pictures),
// the lights over it, the camera that looks at the player there, and the street's
// animated objects that stay through play: a tavern's sign swinging from its bracket
// above the pavement and a lantern swaying on the end wall, each kept going by a
// small script.
//
// Files: Data/meshes/loading_scene_<material>.mesh, Data/xml/loading_scene_instances.xml,
// Data/xml/loading_materials.xml, Data/xml/loading_light_templates.xml,
// Data/xml/loading_light_instances.xml, Data/xml/loading_camera_instances.xml,
// Data/xml/loading_animatedobjects_instances.xml, Data/anims/street_sign* and
// street_lantern* (skeleton, mesh, swing), Data/textures/props/street_props.png and
// Data/scripts/AnimatedObjects/keep_swinging.lua. The same bytes on every run.
//
// Usage: gen_loading_scene [root folder]   (default "."; files go under <root>/Data/)
//        gen_loading_scene --template      prints the animation template entries of
//                                          Data/xml/loading_animation_templates.xml
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/buffers/VertexTypes.h"
#include "tools/gen_figure.h"
#include "tools/gen_mesh_file.h"
#include "tools/gen_picture.h"

namespace {

const char* const kTool = "gen_loading_scene";
gen::Output g_out(kTool);

const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Written by tools/gen_loading_scene. -->\n";

using gen::Num;
using vd::gfx::BITEXTURED_NORM_VERTEX;
using W3 = plat::Vec3;

float Dot(const W3& a, const W3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
W3 Cross(const W3& a, const W3& b) {
  return W3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
W3 Unit(const W3& a) { return a * (1.0f / std::sqrt(Dot(a, a))); }

// --- the corner -----------------------------------------------------------------------

// Where play begins and the player waits (tools/gen_city's start), and the plan
// around it: x east, z north, y up; the street's fronts at z = ±9, its roadway between
// z = ±6, the end block's wall at x = -80.
const W3 kPlayer(-75, 0, 0);
constexpr float kWest = -80.0f, kEast = -56.0f, kCurb = 0.15f;

struct Material {
  int id;
  const char* name;     // of the mesh and the material
  const char* texture;  // the level's picture (tools/gen_city), under its own id
  const char* file;
  float tile;  // metres one repeat of the picture covers, as in the level
};
const Material kMaterials[] = {
    {940, "asphalt", "city_asphalt", "city/asphalt.png", 4.0f},
    {941, "pavement", "city_pavement", "city/pavement.png", 2.0f},
    {942, "brick", "city_brick", "city/brick.png", 8.0f},
    {943, "plaster", "city_plaster", "city/plaster.png", 8.0f},
    {944, "wood", "city_wood", "city/wood.png", 2.0f},
    {945, "concrete", "city_concrete", "city/concrete.png", 4.0f},
};
enum { kAsphalt, kPavement, kBrick, kPlaster, kWood, kConcrete, kMaterialCount };

// Quads of one material, textured by world metres as the level's are, so that the
// corner looks as the street does once play begins; front faces wind clockwise.
struct Mesh {
  float tile = 4.0f;
  std::vector<BITEXTURED_NORM_VERTEX> vertices;
  std::vector<uint16_t> indices;
  W3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};

  // Corners top-left, top-right, bottom-right, bottom-left seen from the front.
  void Quad(const W3& a, const W3& b, const W3& c, const W3& d) {
    const W3 n = Unit(Cross(c - a, b - a));
    const bool flat = std::fabs(n.y) > 0.7f;
    const W3 right = flat ? W3(1, 0, 0) : Unit(Cross(W3(0, 1, 0), n));
    const W3 down = flat ? W3(0, 0, -1) : W3(0, -1, 0);
    const uint16_t base = static_cast<uint16_t>(vertices.size());
    for (const W3* p : {&a, &b, &c, &d}) {
      BITEXTURED_NORM_VERTEX v;
      v.position = *p;
      v.normal = n;
      v.uv0 = plat::Vec2(Dot(*p, right) / tile, Dot(*p, down) / tile);
      v.uv1 = plat::Vec2(0.5f, 0.5f);
      vertices.push_back(v);
      lo = W3(std::min(lo.x, p->x), std::min(lo.y, p->y), std::min(lo.z, p->z));
      hi = W3(std::max(hi.x, p->x), std::max(hi.y, p->y), std::max(hi.z, p->z));
    }
    for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + k));
  }
  // A wall from (x0, z0) to (x1, z1), facing to the left of someone walking along it.
  void Wall(float x0, float z0, float x1, float z1, float y0, float y1) {
    Quad(W3(x0, y1, z0), W3(x1, y1, z1), W3(x1, y0, z1), W3(x0, y0, z0));
  }
  void Floor(float x0, float z0, float x1, float z1, float y) {
    Quad(W3(x0, y, z0), W3(x1, y, z0), W3(x1, y, z1), W3(x0, y, z1));
  }
  void Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    Wall(x1, z0, x0, z0, y0, y1);
    Wall(x1, z1, x1, z0, y0, y1);
    Wall(x0, z1, x1, z1, y0, y1);
    Wall(x0, z0, x0, z1, y0, y1);
    Floor(x0, z0, x1, z1, y1);
  }
};

struct House {
  float x0, x1, height;
  int material;
};
// The first houses of both rows, as the level lays them out.
const House kNorthRow[] = {
    {-80, -72, 32, kPlaster}, {-72, -60, 16, kBrick}, {-60, -44, 32, kPlaster}};
const House kSouthRow[] = {
    {-80, -72, 24, kPlaster}, {-72, -60, 32, kBrick}, {-60, -52, 32, kPlaster}};
constexpr float kEndBlock = 24.0f;

void Row(Mesh* meshes, const House* row, int count, bool north) {
  const float front = north ? 9.0f : -9.0f, back = north ? 20.0f : -20.0f;
  for (int i = 0; i < count; ++i) {
    const House& h = row[i];
    Mesh& facade = meshes[h.material];
    if (north)
      facade.Wall(h.x1, front, h.x0, front, kCurb, h.height);
    else
      facade.Wall(h.x0, front, h.x1, front, kCurb, h.height);
    // Where a house stands above its neighbour its side shows.
    const float west = i == 0 ? kEndBlock : row[i - 1].height;
    const float east = i + 1 < count ? row[i + 1].height : 0.0f;
    const float z0 = north ? front : back, z1 = north ? back : front;
    if (west < h.height) facade.Wall(h.x0, z0, h.x0, z1, west, h.height);
    if (east < h.height && i + 1 < count) facade.Wall(h.x1, z1, h.x1, z0, east, h.height);
    // The door in the middle, in a stone frame on the north side.
    const float mid = (h.x0 + h.x1) * 0.5f;
    const float out = north ? -0.12f : 0.12f;
    if (north) {
      const float leaf = front + out, lintel = front + out * 1.5f;
      meshes[kWood].Wall(mid + 0.7f, leaf, mid - 0.7f, leaf, kCurb, 2.6f);
      Mesh& frame = meshes[kConcrete];
      frame.Wall(mid + 0.95f, lintel, mid - 0.95f, lintel, 2.6f, 2.9f);
      frame.Wall(mid + 0.95f, front, mid + 0.95f, lintel, 2.6f, 2.9f);
      frame.Wall(mid - 0.95f, lintel, mid - 0.95f, front, 2.6f, 2.9f);
      frame.Floor(mid - 0.95f, lintel, mid + 0.95f, front, 2.9f);
    } else {
      meshes[kWood].Wall(mid - 0.7f, front + out, mid + 0.7f, front + out, kCurb, 2.6f);
    }
  }
}

std::vector<Mesh> Corner() {
  std::vector<Mesh> meshes(kMaterialCount);
  for (int m = 0; m < kMaterialCount; ++m) meshes[m].tile = kMaterials[m].tile;
  for (float x = kWest; x < kEast - 0.01f; x += 8.0f)
    meshes[kAsphalt].Floor(x, -6.0f, std::min(kEast, x + 8.0f), 6.0f, 0.0f);
  Mesh& pavement = meshes[kPavement];
  pavement.Floor(kWest, 6.0f, kEast, 9.0f, kCurb);
  pavement.Wall(kEast, 6.0f, kWest, 6.0f, 0.0f, kCurb);
  pavement.Floor(kWest, -9.0f, kEast, -6.0f, kCurb);
  pavement.Wall(kWest, -6.0f, kEast, -6.0f, 0.0f, kCurb);
  Row(meshes.data(), kNorthRow, 3, true);
  Row(meshes.data(), kSouthRow, 3, false);
  // The end block closes the street to the west.
  meshes[kBrick].Wall(kWest, 9.0f, kWest, -9.0f, 0.0f, kEndBlock);
  // The street lamp of the south pavement.
  meshes[kConcrete].Box(-72.1f, kCurb, -7.5f, -71.9f, 6.1f, -7.3f);
  meshes[kConcrete].Box(-72.25f, 5.95f, -7.65f, -71.75f, 6.2f, -6.25f);
  return meshes;
}

std::string Aabb(const W3& lo, const W3& hi) {
  return "    <key name=\"AABB\" MinX=\"" + Num(lo.x) + "\" MinY=\"" + Num(lo.y) + "\" MinZ=\"" +
         Num(lo.z) + "\" MaxX=\"" + Num(hi.x) + "\" MaxY=\"" + Num(hi.y) + "\" MaxZ=\"" +
         Num(hi.z) + "\"/>\n";
}

void WriteCorner(const std::string& data) {
  const std::vector<Mesh> meshes = Corner();
  // A second game's loading may begin in the zone where the last one ended: the
  // corner belongs to the group that every zone shows.
  std::string instances = std::string(kHeader) +
                          "<!-- The corner where the player waits while the level loads: the "
                          "street's west end. -->\n";
  std::string materials = std::string(kHeader) + "<materials>\n";
  for (int m = 0; m < kMaterialCount; ++m) {
    const Material& mat = kMaterials[m];
    const std::string mesh = std::string("loading_scene_") + mat.name + ".mesh";
    g_out.Bytes(data + "/meshes/" + mesh,
                gen::MeshFileBytes(meshes[m].vertices, meshes[m].indices));
    instances += std::string("<GameObject name=\"loading_scene_") + mat.name +
                 "\" GameObjectTemplate=\"city_static_mesh\">\n  <Component name=\"CRenderer\">\n" +
                 "    <key name=\"mesh\" value=\"" + mesh +
                 "\"/>\n    <key name=\"material\" value=\"" + std::to_string(mat.id) + "\"/>\n" +
                 "    <key name=\"geometry_zone_group_id\" value=\"city_sky\"/>\n" +
                 Aabb(meshes[m].lo, meshes[m].hi) + "  </Component>\n</GameObject>\n";
    materials += "  <material id=\"" + std::to_string(mat.id) +
                 "\">\n    <key name=\"topdiffuse\" id=\"" + mat.texture + "\" file=\"" + mat.file +
                 "\"/>\n  </material>\n";
  }
  g_out.Text(data + "/xml/loading_scene_instances.xml", instances);
  g_out.Text(data + "/xml/loading_materials.xml", materials + "</materials>\n");
}

// --- lights and camera ----------------------------------------------------------------

struct PointLight {
  const char* id;
  W3 position;
  W3 colour;
  W3 attenuation;
};
// A warm light before the player, as from an open door across the street, and the
// lantern's glow on the end wall.
const PointLight kLights[] = {
    {"light_loading_scene", W3(-73.0f, 3.2f, -3.2f), W3(1.0f, 0.82f, 0.6f), W3(1.0f, 0.0f, 0.03f)},
    {"light_loading_lantern", W3(-79.2f, 2.7f, 4.4f), W3(1.0f, 0.62f, 0.28f),
     W3(1.0f, 0.0f, 0.09f)},
};
const char* const kZones[] = {"ZONE_DIAGONAL", "ZONE_AVENUE", "ZONE_BAR", "ZONE_SQUARE",
                              "ZONE_CASINO"};

// Close before the player, a little above his eyes and to his left.
const W3 kCamera(-72.6f, 2.2f, -2.7f);

void WriteLightsAndCamera(const std::string& xml) {
  g_out.Text(xml + "/loading_light_templates.xml",
             std::string(kHeader) +
                 "<GameObjectTemplate name=\"loading_light\">\n  <Component name=\"CTransform\"/>\n"
                 "  <Component name=\"CLight\"/>\n</GameObjectTemplate>\n");
  // They go with the loading screen; lit in every zone, for the same reason as the
  // corner is drawn in every zone.
  std::string lights = kHeader;
  for (const PointLight& l : kLights) {
    lights +=
        std::string("<GameObject name=\"") + l.id + "\" GameObjectTemplate=\"loading_light\">\n";
    lights += "  <Component name=\"CTransform\">\n    <key name=\"position\" X=\"" +
              Num(l.position.x) + "\" Y=\"" + Num(l.position.y) + "\" Z=\"" + Num(l.position.z) +
              "\"/>\n  </Component>\n  <Component name=\"CLight\">\n";
    lights += std::string("    <key name=\"light_id\" value=\"") + l.id + "\"/>\n";
    lights += "    <key name=\"light_type\" value=\"1\"/>\n";
    for (const char* zone : kZones)
      lights += std::string("    <key name=\"map_zone_id\" value=\"") + zone + "\"/>\n";
    lights += "    <key name=\"light_color\" R=\"" + Num(l.colour.x) + "\" G=\"" + Num(l.colour.y) +
              "\" B=\"" + Num(l.colour.z) + "\"/>\n";
    lights += "    <key name=\"light_att_eq_params\" X=\"" + Num(l.attenuation.x) + "\" Y=\"" +
              Num(l.attenuation.y) + "\" Z=\"" + Num(l.attenuation.z) + "\"/>\n";
    lights += "    <key name=\"far\" value=\"30\"/>\n  </Component>\n</GameObject>\n";
  }
  g_out.Text(xml + "/loading_light_instances.xml", lights);

  g_out.Text(xml + "/loading_camera_instances.xml",
             std::string(kHeader) +
                 "<!-- The camera starts close before the player: the follow camera keeps the\n"
                 "     distance and the angle it starts with until play puts it on its rail.\n"
                 "     Until there is a player the walker stands in. -->\n"
                 "<GameObject name=\"main_camera\" GameObjectTemplate=\"main_camera\">\n"
                 "  <Component name=\"CTransform\">\n    <key name=\"position\" X=\"" +
                 Num(kCamera.x) + "\" Y=\"" + Num(kCamera.y) + "\" Z=\"" + Num(kCamera.z) +
                 "\"/>\n  </Component>\n  <Component name=\"CCameraGOWController\">\n"
                 "    <key name=\"target\" value=\"walker_1\"/>\n  </Component>\n</GameObject>\n");
}

// --- the street's animated objects ------------------------------------------------------

// Authored as the figures are (tools/gen_figure.h: z up, loaded with the rotation about
// x), laid out so that the loaded object needs no turn: authored x is the street's x
// (out of the end wall, east), authored -y its z, authored z up.
using gen::V3;

// The props' picture: the sign's painted board on the left, flat cells on the right.
constexpr int kPropsWidth = 256, kPropsHeight = 128, kBoardWidth = 176;
enum Cell { kIron, kRust, kBoardEdge, kGlass, kBrass, kCellCount };
const gen::SColour kCells[kCellCount] = {{0.09f, 0.09f, 0.1f},
                                         {0.24f, 0.15f, 0.1f},
                                         {0.22f, 0.13f, 0.07f},
                                         {1.0f, 0.84f, 0.48f},
                                         {0.72f, 0.56f, 0.26f}};
void CellUv(int cell, float& u, float& v) {
  u = (kBoardWidth + 10.0f + 16.0f * (cell % 4)) / kPropsWidth;
  v = (8.0f + 16.0f * (cell / 4)) / kPropsHeight;
}

// Deterministic grain.
float Grain(int x, int y, uint32_t seed) {
  return (gen::HashCell(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) & 0xFFFF) /
         65535.0f;
}

// A tavern's board: dark green, worn, a gilt double border and a frothing tankard.
gen::Picture PropsPicture() {
  gen::Picture p(kPropsWidth, kPropsHeight);
  auto put = [&p](int x, int y, float r, float g, float b) { p.Over(x, y, r, g, b, 1.0f); };
  const float gold[3] = {0.86f, 0.68f, 0.3f};
  for (int y = 0; y < kPropsHeight; ++y)
    for (int x = 0; x < kBoardWidth; ++x) {
      // Boards running across, a darker seam between them, the paint worn in places.
      const float grain = 0.85f + 0.15f * Grain(x / 7, y, 5) + (y % 32 == 0 ? -0.35f : 0.0f);
      const float wear = Grain(x / 5, y / 5, 9) > 0.93f ? 0.55f : 1.0f;
      put(x, y, 0.07f * grain * wear + 0.08f * (1 - wear), 0.2f * grain * wear + 0.05f * (1 - wear),
          0.12f * grain * wear + 0.03f * (1 - wear));
      const int edge = std::min({x, y, kBoardWidth - 1 - x, kPropsHeight - 1 - y});
      if (edge == 6 || edge == 7 || edge == 11) put(x, y, gold[0], gold[1], gold[2]);
      if (edge < 3) put(x, y, 0.2f, 0.12f, 0.06f);
    }
  // The tankard: a body, a handle, a lid of foam spilling over.
  auto inside = [](float px, float py, float cx, float cy, float rx, float ry) {
    const float dx = (px - cx) / rx, dy = (py - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
  };
  for (int y = 0; y < kPropsHeight; ++y)
    for (int x = 0; x < kBoardWidth; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      const bool body = px > 66 && px < 108 && py > 44 && py < 100;
      const bool handle =
          inside(px, py, 110, 70, 17, 18) && !inside(px, py, 110, 70, 10, 11) && px > 107;
      const bool foam = inside(px, py, 75, 44, 13, 10) || inside(px, py, 90, 41, 13, 11) ||
                        inside(px, py, 102, 45, 10, 9) || inside(px, py, 69, 54, 5, 9);
      if (body || handle) {
        const bool hoop = body && (std::fabs(py - 58) < 2.5f || std::fabs(py - 88) < 2.5f);
        const float shade = body ? 0.75f + 0.25f * std::sin((px - 66) / 42 * 3.1416f) : 0.8f;
        const float k = hoop ? 0.7f : shade;
        put(x, y, gold[0] * k, gold[1] * k, gold[2] * k);
      }
      if (foam) put(x, y, 0.93f, 0.9f, 0.82f);
    }
  for (int c = 0; c < kCellCount; ++c) {
    float u, v;
    CellUv(c, u, v);
    const int cx = static_cast<int>(u * kPropsWidth), cy = static_cast<int>(v * kPropsHeight);
    for (int y = cy - 8; y < cy + 8; ++y)
      for (int x = cx - 8; x < cx + 8; ++x) put(x, y, kCells[c].r, kCells[c].g, kCells[c].b);
  }
  return p;
}

// A box on one bone, its faces flat; `painted` maps the two faces across y onto the
// board's picture (the back one mirrored), the rest samples a cell.
void AddBox(gen::MeshData& m, int bone, V3 lo, V3 hi, int cell, bool painted = false) {
  float cu, cv;
  CellUv(cell, cu, cv);
  const V3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                   {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  struct Face {
    int a, b, cc, d;
    V3 n;
  };
  // Each face's corners run counter-clockwise seen from outside.
  const Face faces[6] = {{0, 1, 5, 4, {0, -1, 0}}, {2, 3, 7, 6, {0, 1, 0}},
                         {1, 2, 6, 5, {1, 0, 0}},  {3, 0, 4, 7, {-1, 0, 0}},
                         {4, 5, 6, 7, {0, 0, 1}},  {3, 2, 1, 0, {0, 0, -1}}};
  for (const Face& f : faces) {
    const int base = static_cast<int>(m.verts.size());
    for (int k : {f.a, f.b, f.cc, f.d}) {
      float u = cu, v = cv;
      if (painted && f.n.y != 0.0f) {
        const float across = (c[k].x - lo.x) / (hi.x - lo.x);
        u = (f.n.y < 0 ? across : 1.0f - across) * (kBoardWidth - 1.0f) / kPropsWidth;
        v = (hi.z - c[k].z) / (hi.z - lo.z);
      }
      m.verts.push_back({c[k], f.n, u, v, {{bone, 1.0f}}});
    }
    for (int k : {0, 1, 2, 0, 2, 3}) m.faces.push_back(base + k);
  }
}

// A square bar of `thick` between two points of the x-z plane.
void AddBar(gen::MeshData& m, int bone, V3 a, V3 b, float thick, int cell) {
  float cu, cv;
  CellUv(cell, cu, cv);
  const V3 along = gen::Normal(b - a);
  const V3 side{0, thick * 0.5f, 0};
  const V3 up = gen::Normal(gen::Cross(along, V3{0, 1, 0})) * (thick * 0.5f);
  const V3 ring[4] = {side + up, side - up, side * -1 - up, side * -1 + up};
  const int base = static_cast<int>(m.verts.size());
  for (int end = 0; end < 2; ++end)
    for (const V3& r : ring)
      m.verts.push_back({(end ? b : a) + r, gen::Normal(r), cu, cv, {{bone, 1.0f}}});
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    for (int k : {base + i, base + j, base + 4 + j, base + i, base + 4 + j, base + 4 + i})
      m.faces.push_back(k);
  }
}

struct Prop {
  const char* name;  // the object, its animation template and its files' prefix
  W3 anchor;         // where it meets the wall
  std::vector<gen::Bone> bones;
  gen::MeshData mesh;
  float duration;
  std::function<gen::Pose(float)> swing;
  W3 boxLo, boxHi;
};

// A tavern's sign hanging by two rings from an iron bar braced from above, over the
// pavement by the end wall; it swings about the bar.
Prop Sign() {
  Prop p{"street_sign",
         W3(kWest, 3.5f, 6.6f),
         {{"sign_bracket", -1, {0, 0, 0}}, {"sign_board", 0, {0.6f, 0, 0}}},
         {},
         3.2f,
         nullptr,
         W3(-0.1f, -0.8f, -0.5f),
         W3(1.2f, 0.7f, 0.5f)};
  gen::MeshData& m = p.mesh;
  AddBox(m, 0, {0.0f, -0.07f, -0.12f}, {0.04f, 0.07f, 0.62f}, kIron);
  AddBar(m, 0, {0.0f, 0, 0}, {1.02f, 0, 0}, 0.045f, kIron);
  AddBar(m, 0, {0.02f, 0, 0.56f}, {0.62f, 0, 0.01f}, 0.035f, kIron);
  AddBox(m, 0, {1.0f, -0.035f, -0.035f}, {1.07f, 0.035f, 0.035f}, kBrass);
  for (float x : {0.32f, 0.9f}) AddBar(m, 1, {x, 0, 0}, {x, 0, -0.15f}, 0.025f, kRust);
  AddBox(m, 1, {0.22f, -0.028f, -0.7f}, {1.0f, 0.028f, -0.13f}, kBoardEdge, true);
  p.swing = [](float f) {
    gen::Pose pose;
    pose.a[1].x = 0.17f * gen::Wave(f) + 0.035f * gen::Wave(f, 2.0f);
    return pose;
  };
  return p;
}

// A lantern on a curled arm of the end wall, swaying a little.
Prop Lantern() {
  Prop p{"street_lantern",
         W3(kWest, 3.3f, 4.4f),
         {{"lantern_bracket", -1, {0, 0, 0}}, {"lantern", 0, {0.46f, 0, 0}}},
         {},
         2.6f,
         nullptr,
         W3(-0.1f, -0.6f, -0.4f),
         W3(0.7f, 0.4f, 0.4f)};
  gen::MeshData& m = p.mesh;
  AddBox(m, 0, {0.0f, -0.06f, -0.06f}, {0.035f, 0.06f, 0.34f}, kIron);
  AddBar(m, 0, {0.0f, 0, 0}, {0.5f, 0, 0}, 0.035f, kIron);
  AddBar(m, 0, {0.02f, 0, 0.3f}, {0.34f, 0, 0.01f}, 0.028f, kIron);
  const float x = 0.46f;
  AddBar(m, 1, {x, 0, 0}, {x, 0, -0.09f}, 0.02f, kIron);
  AddBox(m, 1, {x - 0.05f, -0.05f, -0.13f}, {x + 0.05f, 0.05f, -0.09f}, kIron);
  AddBox(m, 1, {x - 0.11f, -0.11f, -0.17f}, {x + 0.11f, 0.11f, -0.13f}, kIron);
  AddBox(m, 1, {x - 0.085f, -0.085f, -0.45f}, {x + 0.085f, 0.085f, -0.17f}, kGlass);
  for (float dx : {-0.09f, 0.09f})
    for (float dy : {-0.09f, 0.09f})
      AddBox(m, 1, {x + dx - 0.012f, dy - 0.012f, -0.45f}, {x + dx + 0.012f, dy + 0.012f, -0.17f},
             kIron);
  AddBox(m, 1, {x - 0.1f, -0.1f, -0.49f}, {x + 0.1f, 0.1f, -0.45f}, kIron);
  p.swing = [](float f) {
    gen::Pose pose;
    pose.a[1].x = 0.07f * gen::Wave(f);
    pose.a[1].y = 0.03f * gen::Wave(f, 2.0f);
    return pose;
  };
  return p;
}

std::vector<Prop> Props() { return {Sign(), Lantern()}; }

// Plays the object's one animation again each time it ends, for as long as the
// object is enabled; the game's pause holds the animation and the timer alike. The
// swing passes its rest pose where it starts and ends, so that the short fades in and
// out (the mixer needs them) do not show.
const char kKeepSwinging[] =
    "-- Written by tools/gen_loading_scene: keeps an animated object's \"swing\" going\n"
    "-- while the object is enabled, playing it again each `duration` seconds (a key of\n"
    "-- the object's Script element).\n"
    "\n"
    "-- The chain of swings that is live: a checkpoint load starts a new one, and the\n"
    "-- timer of an older chain that the load did not drop finds another name and ends\n"
    "-- its chain. An upvalue, which the load's restore of the environment leaves alone.\n"
    "local chain = 0\n"
    "\n"
    "local function Again()\n"
    "  return self:GetName() .. \"_again_\" .. chain\n"
    "end\n"
    "\n"
    "local function Play()\n"
    "  local animator = GetGameObjectUtils():GetCompAnimator(self:GetName())\n"
    "  if animator == nil then return end\n"
    "  animator:ExecuteAnimationAction(\"swing\", 1.0, 0.1, 0.1, false)\n"
    "  GetEventManager():TriggerEventTimer(Again(), duration, self:GetName())\n"
    "end\n"
    "\n"
    "function OnInit()\n"
    "  self:AddEventListener(\"OnTimer\")\n"
    "  self:AddEventListener(\"OnLoadCheckPoint\")\n"
    "  Play()\n"
    "end\n"
    "\n"
    "function OnEnd()\n"
    "  self:RemoveEventListener(\"OnTimer\")\n"
    "  self:RemoveEventListener(\"OnLoadCheckPoint\")\n"
    "end\n"
    "\n"
    "function OnTimer(event)\n"
    "  if event.name == Again() then Play() end\n"
    "end\n"
    "\n"
    "-- A posted checkpoint load drops every timer, the next swing's too, and its restore\n"
    "-- stops the swing playing: it starts again here. This relies on the object manager\n"
    "-- hearing the load before this script does (it listens from its start, the script\n"
    "-- from its OnInit), so that the object is back and the swing played here stays.\n"
    "function OnLoadCheckPoint(event)\n"
    "  chain = chain + 1\n"
    "  Play()\n"
    "end\n";

std::string TemplateEntries(const std::vector<Prop>& props) {
  std::string s;
  for (const Prop& p : props) s += gen::TemplateEntry(p.name, p.name, {"swing"});
  return s;
}

void WriteProps(const std::string& data, const std::vector<Prop>& props) {
  std::string objects = std::string(kHeader) +
                        "<!-- The street's animated objects by the end wall: they stay through "
                        "play,\n     held with the game's pause. The picture is tools/"
                        "gen_loading_scene's. -->\n";
  for (const Prop& p : props) {
    const std::string anims = data + "/anims/" + p.name;
    g_out.Text(anims + ".xsf", gen::SkeletonText(p.bones));
    g_out.Text(anims + "_body.xmf", gen::MeshText(p.mesh));
    g_out.Text(anims + "_swing.xaf", gen::AnimationText(p.bones, p.duration, p.swing, true));
    const std::string body = std::string(p.name) + "_body.xmf";
    objects +=
        std::string("<GameObject name=\"") + p.name + "\" GameObjectTemplate=\"city_marker\">\n";
    objects += "  <Component name=\"CTransform\">\n    <key name=\"position\" X=\"" +
               Num(p.anchor.x) + "\" Y=\"" + Num(p.anchor.y) + "\" Z=\"" + Num(p.anchor.z) +
               "\"/>\n  </Component>\n";
    objects +=
        "  <Component name=\"CRenderer\">\n    <key name=\"render_type\" value=\"animation\"/>\n";
    objects += "    <key name=\"anim_mesh\" value=\"" + body + "\"/>\n";
    objects +=
        "    <key name=\"shader\" value=\"skin\"/>\n    <key name=\"technique\" "
        "value=\"skin_tech\"/>\n";
    objects +=
        "    <key name=\"materials\">\n      <material name=\"950\"><topdiffuse "
        "image=\"props/street_props.png\"/></material>\n    </key>\n";
    objects += "    <key name=\"material\" value=\"950\"/>\n" + Aabb(p.boxLo, p.boxHi) +
               "  </Component>\n";
    objects +=
        std::string("  <Component name=\"CAnimator\">\n    <key name=\"animation\" value=\"") +
        p.name + "\"/>\n    <key name=\"animation_instance_name\" value=\"" + p.name +
        "\"/>\n    <key name=\"mesh\" value=\"" + body +
        "\"/>\n    <key name=\"static\" value=\"1\"/>\n  </Component>\n";
    objects +=
        "  <Script file=\"Data/scripts/keep_swinging.lua\">\n"
        "    <key name=\"duration\" value=\"" +
        Num(p.duration) + "\"/>\n  </Script>\n</GameObject>\n";
  }
  g_out.Text(data + "/xml/loading_animatedobjects_instances.xml", objects);
  gen::WritePng(g_out, data + "/textures/props/street_props.png", PropsPicture());
  g_out.Text(data + "/scripts/keep_swinging.lua", kKeepSwinging);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<Prop> props = Props();
  if (argc > 1 && std::strcmp(argv[1], "--template") == 0) {
    std::fputs(TemplateEntries(props).c_str(), stdout);
    return 0;
  }
  const std::string data = std::string(argc > 1 ? argv[1] : ".") + "/Data";
  WriteCorner(data);
  WriteLightsAndCamera(data + "/xml");
  WriteProps(data, props);
  return g_out.Finish("the loading scene written under " + data);
}
