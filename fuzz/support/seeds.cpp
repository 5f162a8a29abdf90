// Writes the fuzz targets' seed corpora under <folder>/<target>/: the demo data
// set's files for the file readers, and files and messages made by the game's
// own writers for the rest. Same bytes on every run.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Net/battle_end.h"
#include "Net/chat.h"
#include "Net/class_registration.h"
#include "Net/data_check.h"
#include "Net/frame.h"
#include "Net/game_events.h"
#include "Net/orders.h"
#include "Net/packet.h"
#include "Net/ping.h"
#include "Net/replay.h"
#include "Net/setup_messages.h"
#include "demodata/demo_data_bases.h"
#include "demodata/demo_models.h"
#include "demodata/demo_scenarios.h"
#include "demodata/demo_world.h"
#include "platform/kit/image.h"
#include "platform/net/detail/wire.h"
#include "platform/sys/diag.h"
#include "sai/group_list.h"
#include "sai/player_manager.h"
#include "scenario/data_bases.h"
#include "sim/cover_map.h"
#include "support/cover_world.h"
#include "util/object_stream.h"
#include "util/options.h"

namespace
{
namespace fs = std::filesystem;
namespace w = net::detail;
// Output root, made absolute in main before the working folder changes. Put builds its paths from
// it, so it must be set before the first seed is written.
fs::path out;
// Only ever goes from true to false: one failed step does not stop the later seeds, and main turns
// it into the exit code at the end.
bool ok = true;

// Writes one seed as out/target/name, replacing a file of that name. A folder that cannot be
// created throws, while a stream that reports failure only clears ok.
void Put(const std::string& target, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    fs::create_directories(out / target);
    std::ofstream file(out / target / name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ok = ok && file.good();
}

// Only the file name is kept and the source folder dropped, so the demo files copied for one
// target need distinct names.
void Copy(const std::string& target, const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    Put(target, file.filename().string(), std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Relative names, such as the seed.* files below, resolve against the working folder, which main
// sets to the demo folder before any seeds are made.
std::vector<std::uint8_t> FileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A stream file written by the game's writer, read back as bytes.
std::vector<std::uint8_t> StreamFile(HB_Util::ObjectStream& stream)
{
    // Every call writes the same seed.tmp, so the bytes are read back at once, before the next
    // stream replaces them.
    ok = ok && stream.WriteFile("seed.tmp");
    return FileBytes("seed.tmp");
}

// Joins byte blocks in argument order: the first is copied, then the fold over the comma operator
// appends the others from left to right.
template <class... T>
std::vector<std::uint8_t> Cat(const std::vector<std::uint8_t>& first, const T&... rest)
{
    std::vector<std::uint8_t> all = first;
    (all.insert(all.end(), rest.begin(), rest.end()), ...);
    return all;
}

// Sorts the demo files by extension, name and parent folder. The tests are independent, not a
// chain of else branches, so one file can seed several targets: a .scn goes to both parser and
// forces.
void DemoFileSeeds(const fs::path& demo)
{
    for (const auto& e : fs::recursive_directory_iterator(demo))
    {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        // Only the name of the immediate parent counts, so a .txt in a subfolder of Base is not
        // taken for databases.
        const std::string folder = e.path().parent_path().filename().string();
        if (folder == "Base" && (ext == ".txt" || ext == ".azz")) Copy("databases", e.path());
        if (ext == ".scn" || ext == ".ext" || e.path().filename() == "VictoryText.txt" ||
            e.path().filename() == "Mini_data.txt")
            Copy("parser", e.path());
        if (ext == ".scn") Copy("forces", e.path());
        if (ext == ".dff") Copy("model", e.path());
        if (ext == ".anm") Copy("animation", e.path());
        if (ext == ".bmp") Copy("bmp", e.path());
    }
}

void StreamSeeds()
{
    // Every registered class with its defaults, alone and all in one block.
    HB_Util::ObjectStream all;
    for (const std::string& name : HB_Util::ClassRegistry::Keys())
    {
        HB_Util::ObjectCreator create = HB_Util::ClassRegistry::FindCreator(name);
        HB_Util::Object* object = create ? create() : nullptr;
        // A class without a creator, or whose creator gives no object, gets no seed and does not
        // count as a failure.
        if (!object) continue;
        HB_Util::ObjectStream one;
        one.Add(object);
        // The object goes into both streams: one is new for each class, while all keeps growing
        // and is written once after the loop.
        all.Add(object);
        std::vector<std::uint8_t> block;
        // The same stream is stored in two forms: .blk is the block written to memory, .obj the
        // file written to disk.
        ok = ok && one.WriteBuffer(block);
        Put("object_stream", name + ".blk", block);
        Put("object_stream", name + ".obj", StreamFile(one));
    }
    Put("object_stream", "all.obj", StreamFile(all));

    HB_Util::RefPtr<AIOptionsC> options(new AIOptionsC());
    options->player_name = "Seed";
    options->network_address = "127.0.0.1";
    options->scenario_name = "Crossroads";
    HB_Util::ObjectStream saved;
    // The stream gets a copy of its own, because options stays in use for the selection seed
    // below.
    saved.Add(new AIOptionsC(*options));
    Put("options", "options.sav", StreamFile(saved));
    HB_Util::ObjectStream selection;
    options->WriteScenarioOptions(selection);
    Put("selection", "selection.sav", StreamFile(selection));

    HB_Net::Replay replay;
    // The second constructor argument of each event, 3 for the ping and 4 for the random seed, is
    // repeated in its Record call below.
    HB_Util::RefPtr<HB_Net::Event> ping(new HB_Net::Ping(0, 3, 0, 7));
    HB_Util::RefPtr<HB_Net::Event> seed(new HB_Net::SeedRandom(1, 4, 1, 12345));
    // As run: a replay file holds only the events that ran.
    replay.Record(ping.Get(), 3);
    replay.Record(seed.Get(), 4);
    ok = ok && replay.Save("seed.rep");
    Put("replay", "two_events.rep", FileBytes("seed.rep"));

    // The players as a saved game holds them, with the demo battle's forces.
    SAI::CPlayerManager roster;
    roster.CreateDefaultPlayers();
    roster.SetupVsComputer();
    // The path is relative to the demo folder, so this relies on main having changed the working
    // folder and loaded the tables first.
    roster.LoadForces("game\\battles\\Crossroads.scn");
    HB_Util::ObjectStream players;
    ok = ok && roster.AddPlayersToStream(players);
    Put("players", "players.sav", StreamFile(players));
}

// The world with its logic grid (chunk 13) replaced by a 12 x 12 one, small
// enough for the world target to build a cover map for.
std::vector<std::uint8_t> WithSmallGrid(const std::vector<std::uint8_t>& world)
{
    // Copies four bytes in host byte order; memcpy is used because a chunk offset need not be
    // aligned. There is no bounds check here, so the caller must make sure that at + 4 lies within
    // the world.
    auto int_at = [&](std::size_t at)
    {
        std::int32_t v = 0;
        std::memcpy(&v, world.data() + at, 4);
        return v;
    };
    auto put_int = [](std::vector<std::uint8_t>& out, std::int32_t v)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), p, p + 4);
    };
    // The header: type and size, no end marker; then {type, size, body, type + 1}.
    std::size_t at = 8 + static_cast<std::size_t>(int_at(4));
    // A chunk needs eight bytes for its type and size before either may be read.
    while (at + 8 <= world.size())
    {
        const std::int32_t type = int_at(at), size = int_at(at + 4);
        // The first chunk of this type is rebuilt and the function returns from here, so later
        // chunks are copied as they are.
        if (type == 13)
        {
            // Everything before the chunk, header included, is kept byte for byte.
            std::vector<std::uint8_t> out(world.begin(), world.begin() + static_cast<std::ptrdiff_t>(at));
            std::vector<std::uint8_t> body;
            put_int(body, 12);
            put_int(body, 12);
            body.insert(body.end(), 12, 0);  // the origin
            for (int i = 0; i < 144; ++i)
            {
                // The test for 7 comes first, so it wins where both match: cells 0 and 35 get 2,
                // cell 5 gets 4 and cell 1 gets 0.
                body.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 2 : i % 5 == 0 ? 4 : 0));
                // Three zero bytes fill each cell up to four, with the value in the first, so the
                // 144 cells take 576 bytes.
                body.insert(body.end(), 3, 0);
            }
            put_int(out, 13);
            // The stored size also counts the four-byte end marker: 8 bytes of dimensions, 12 of
            // origin and 576 of cells make 596, stored as 600.
            put_int(out, static_cast<std::int32_t>(body.size() + 4));
            out.insert(out.end(), body.begin(), body.end());
            put_int(out, 14);
            // Skips the old chunk's eight bytes of type and size and then its size, which already
            // covers its end marker, so the copy resumes at the next chunk.
            out.insert(out.end(), world.begin() + static_cast<std::ptrdiff_t>(at + 8 + size), world.end());
            return out;
        }
        at += 8 + static_cast<std::size_t>(size);
    }
    // Without a chunk 13 the world comes back unchanged, and the cleared flag makes the program
    // end with an error.
    ok = false;
    return world;
}

// Small worlds by the demo writer (one land patch, small textures), with and
// without scenery, read at load and streamed; and the fixed world's cover cache.
void WorldSeeds()
{
    // Gives four seeds: v1_scenery.wld, v1.wld, v2_scenery.wld and v2.wld. All pass through the
    // same seed.wld, so each is read back before the next is written.
    for (const int version : {1, 2})
        for (const bool scenery : {true, false})
        {
            demodata::DemoWorldOptions o;
            o.patchesX = o.patchesZ = 1;
            o.version = version;
            o.textureSizes[0] = 8;
            o.textureSizes[1] = 4;
            o.textureSizes[2] = 2;
            o.scenery = scenery;
            ok = ok && demodata::WriteDemoWorld("seed.wld", o);
            Put("world", "v" + std::to_string(version) + (scenery ? "_scenery.wld" : ".wld"),
                FileBytes("seed.wld"));
        }
    // seed.wld still holds the last world of the loops, version 2 without scenery, so changing the
    // loop order changes this seed.
    Put("world", "small_grid.wld", WithSmallGrid(FileBytes("seed.wld")));
    const terrain_grid& grid = fuzz::CoverWorldGrid();
    // The cache is computed from the fixed grid of cover_world.h, so a change to that world or its
    // element rows changes this seed too.
    Put("cover", "built.cov", cover_map::file_bytes(grid, build_cover_cells_reference(grid)));
}

void WireSeeds()
{
    w::Hello hello;
    // The result is dereferenced unchecked, so the literal must stay a well-formed GUID. It has
    // the same text as kApplicationGuid in loopback.h.
    hello.application = *net::Guid::Parse("{7C1D3B90-5A2E-4F6B-8E04-2D9B6A1C3F57}");
    hello.name = "Client";
    hello.connectData = {1, 2, 3};
    // A copy, so that hello itself stays without a password for the seeds that use it later.
    w::Hello locked = hello;
    locked.hasPassword = true;
    locked.password = "secret";
    const w::Welcome welcome{net::kOk, 1, 2};
    const w::Welcome refusal{net::kSessionFull, 0, 0};
    const auto data = w::EncodeData("abcdefgh", 8);
    // A data frame with no payload, placed between two full ones in the host and client seeds.
    const auto empty = w::EncodeData("", 0);
    // Drops the first four bytes of an encoded frame, which must be at least that long. The hello
    // and welcome seeds for wire are stored this way, while host and client get whole frames.
    const auto body = [](std::vector<std::uint8_t> frame)
    { return std::vector<std::uint8_t>(frame.begin() + 4, frame.end()); };
    Put("wire", "hello", body(w::EncodeHello(hello)));
    Put("wire", "hello_password", body(w::EncodeHello(locked)));
    Put("wire", "welcome", body(w::EncodeWelcome(welcome)));
    // The query and the answer are stored whole, without the cut that body makes.
    Put("wire", "query", w::EncodeQuery({hello.application, 77}));
    w::Answer answer;
    answer.token = 77;
    answer.port = 1944;
    answer.application = hello.application;
    answer.maxPlayers = 2;
    answer.currentPlayers = 1;
    answer.sessionName = "Seed";
    Put("wire", "answer", w::EncodeAnswer(answer));
    Put("host", "hello_and_data", Cat(w::EncodeHello(hello), data, empty, data));
    Put("host", "password", Cat(w::EncodeHello(locked), data));
    Put("client", "welcome_and_data", Cat(w::EncodeWelcome(welcome), data, empty, data));
    Put("client", "refusal", w::EncodeWelcome(refusal));
}

// One message for the turn engine: the side byte (0 host, 1 client), then the packet.
void MessageSeed(const std::string& name, std::uint8_t side, HB_Util::Object* object)
{
    HB_Net::Packet packet(object);
    const std::vector<std::uint8_t>* bytes = packet.Serialize();
    // A null result marks the run as failed; the seed is then still written, holding only the side
    // byte.
    ok = ok && bytes;
    std::vector<std::uint8_t> message{side};
    if (bytes) message.insert(message.end(), bytes->begin(), bytes->end());
    Put("messages", name, message);
}

// One event, bare and inside a client and a host frame, to each side: the
// host hears from its client (player 1), the client from its host (player
// 0). Each made afresh by `make`, since a frame keeps the event it carries.
using MakeEvent = std::function<HB_Net::Event*(std::int32_t player)>;
// Writes six seeds per name: the bare event, one in a client frame and one in a host frame, for
// each of the two receiving sides.
void EventMessages(const std::string& name, const MakeEvent& make)
{
    for (const std::uint8_t side : {std::uint8_t{0}, std::uint8_t{1}})
    {
        // The side is the receiver and the player the sender, so side 0, the host, gets events
        // from player 1.
        const std::int32_t player = side == 0 ? 1 : 0;
        const std::string to = side == 0 ? "_to_host" : "_to_client";
        MessageSeed(name + "_bare" + to, side, make(player));
        auto* client = new HB_Net::ClientFrame;
        client->phase = HB_Net::kPhaseMenus;
        client->turn = 10;
        // The frame's player is fixed by its kind, not by the side: a client frame sent to the
        // client says player 1 while its event says player 0.
        client->playerIndex = 1;
        client->AddEvent(make(player));
        MessageSeed(name + "_in_client_frame" + to, side, client);
        auto* host = new HB_Net::HostFrame;
        host->phase = HB_Net::kPhaseMenus;
        host->turn = 10;
        host->playerIndex = 0;
        host->AddEvent(make(player));
        MessageSeed(name + "_in_host_frame" + to, side, host);
    }
}

// Every registered event class with the header a sender gives it and its
// fields' defaults, and those with fields of their own also as the game
// fills them.
void EventClassSeeds()
{
    for (const std::string& name : HB_Util::ClassRegistry::Keys())
    {
        const HB_Util::ObjectCreator create = HB_Util::ClassRegistry::FindCreator(name);
        // This object serves only to find out the class; the events that are written come from
        // fresh create calls.
        HB_Util::RefPtr<HB_Util::Object> probe(create ? create() : nullptr);
        const auto* event = dynamic_cast<const HB_Net::Event*>(probe.Get());
        // A null probe also fails the first cast and is skipped here. Frames are left out because
        // EventMessages wraps each event in frames itself.
        if (!event || dynamic_cast<const HB_Net::Frame*>(event)) continue;
        EventMessages(name,
                      [create](std::int32_t player)
                      {
                          // The static cast relies on the probe above, which showed that this
                          // creator makes an Event.
                          auto* e = static_cast<HB_Net::Event*>(create());
                          e->phase = HB_Net::kPhaseEveryFrame;
                          e->turn = 10;
                          e->playerIndex = player;
                          return e;
                      });
    }
    using namespace HB_Net;
    EventMessages("Chat_text",
                  [](std::int32_t p) { return new Chat(p, "Ready when you are.", Chat::kEverybody); });
    // Factories that leave the player unnamed build their event from the same arguments for both
    // sides.
    EventMessages("DataChecksum_table",
                  [](std::int32_t)
                  {
                      std::uint8_t table[DataChecksum::kTableSize];
                      // The cast keeps the low byte, so index 9 would give 261, stored as 5.
                      for (int i = 0; i < DataChecksum::kTableSize; ++i)
                          table[i] = static_cast<std::uint8_t>(i * 29);
                      return new DataChecksum(table, DataChecksum::kTableSize);
                  });
    EventMessages("FileXfer_scenario",
                  [](std::int32_t) { return new FileXfer("game\\battles\\Crossroads.scn"); });
    EventMessages("EventPhaseChange_session", [](std::int32_t p)
                  { return new EventPhaseChange(kPhaseEveryFrame, -1, p, kPhaseSession); });
    EventMessages("OrderMove_march",
                  [](std::int32_t p) { return new OrderMove(p, 1, MOVE_MARCH, false, 120, 0, 80); });
    EventMessages("OrderAttackGroup_shoot",
                  [](std::int32_t p) { return new OrderAttackGroup(p, 1, FIRE_SHOOT, true, 2); });
    EventMessages("OrderAttackLocation_smoke",
                  [](std::int32_t p) { return new OrderAttackLocation(p, 1, FIRE_SMOKE, false, 90, 0, 60); });
    EventMessages("OrderDefend_facing",
                  [](std::int32_t p) { return new OrderDefend(p, 1, false, 0, 0, -1); });
    EventMessages("OrderSupport_artillery",
                  [](std::int32_t p) { return new OrderSupport(p, SUPPORT_ARTILLERY, false, 200, 0, 150); });
    EventMessages("ScenarioData_options",
                  [](std::int32_t)
                  {
                      // Starts from the values FromOptions supplies and replaces only the scenario
                      // name.
                      ScenarioData* data = ScenarioData::FromOptions();
                      data->scenarioName = "Crossroads";
                      return data;
                  });
    EventMessages("TaskForceData_groups",
                  [](std::int32_t p)
                  {
                      SAI::GroupList available, chosen;
                      for (const int type : {12000, 12001}) available.Add(type);
                      // The chosen type is one of the two available ones, so the choice is a
                      // subset of the offer.
                      chosen.Add(12000);
                      return new TaskForceData(available, chosen, 120, p);
                  });
    EventMessages("MedalData_award", [](std::int32_t p) { return new MedalData(p, 3, 2); });
    EventMessages("ClientWelcome_host", [](std::int32_t) { return new ClientWelcome("Host", 1); });
    EventMessages("SeedRandom_seed",
                  [](std::int32_t) { return new SeedRandom(kPhaseEveryFrame, -1, -1, 12345); });
    EventMessages("Ping_first", [](std::int32_t p) { return new Ping(kPhaseEveryFrame, -1, p, 1); });
}

void MessageSeeds()
{
    // Unlike the frames in EventMessages, these two keep their default phase, turn and player;
    // only the events inside are given values.
    auto* clientFrame = new HB_Net::ClientFrame;
    clientFrame->AddEvent(new HB_Net::Ping(HB_Net::kPhaseEveryFrame, 10, 1, 5));
    clientFrame->AddEvent(new HB_Net::SeedRandom(HB_Net::kPhaseEveryFrame, 10, 1, 99));
    MessageSeed("client_frame", 0, clientFrame);
    auto* hostFrame = new HB_Net::HostFrame;
    hostFrame->AddEvent(new HB_Net::SeedRandom(HB_Net::kPhaseEveryFrame, 10, 0, 42));
    MessageSeed("host_frame", 1, hostFrame);
    MessageSeed("ping", 0, new HB_Net::Ping(HB_Net::kPhaseEveryFrame, 3, 1, 7));
    EventClassSeeds();
}

void ImageAndSettingsSeeds()
{
    // Three pixels make a row of 9 bytes, which a 24-bit BMP pads to 12, so this small image also
    // exercises row padding.
    std::vector<std::uint8_t> rgb(3 * 5 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 17);
    Put("bmp", "small.bmp", demodata::Bmp24(3, 5, rgb));
    kit::Image image;
    image.width = 3;
    image.height = 2;
    image.rgba.resize(3 * 2 * 4);
    // The 24 values run from 0 to 253 without wrapping, so the alpha bytes differ from pixel to
    // pixel as well.
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(i * 11);
    ok = ok && kit::WritePng("seed.png", image);
    Put("png", "small.png", FileBytes("seed.png"));

    // Holds the four keys that settings.cpp compares, in mixed layouts: both comment signs, a
    // section line, an indented key, an equals sign with and without spaces, and one line ending
    // in CR LF.
    Put("settings", "install.ini",
        Bytes("# install settings\n[Halbrinth]\nInstall Path = /opt/halbrinth\nCD Drive = D:\\\r\n"
              "Install Type=2\n  Fullscreen = 1\n; off\n"));
}
}  // namespace

int main(int argc, char** argv)
{
    // Must come before the seeds that walk the class registry, which would otherwise miss these
    // classes.
    HB_Net::RegisterCommonClasses();
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_seeds <output folder>\n");
        return 2;
    }
    sys::SetDebugSink([](std::string_view) {});
    sys::SetMessageBoxSink([](std::string_view, std::string_view) {});
    // Fixed before the working folder changes below; a relative argument would otherwise point
    // somewhere else afterwards.
    out = fs::absolute(argv[1]);
    const fs::path demo = out / "demo";
    std::error_code ec;
    // Empties the whole output folder, so nothing else may be kept there; seeds of an earlier run
    // do not linger.
    fs::remove_all(out, ec);
    fs::create_directories(demo);
    if (!WriteDemoDataBases(demo) || !demodata::WriteDemoScenarios(demo) || !demodata::WriteDemoModels(demo))
    {
        std::fprintf(stderr, "fuzz_seeds: cannot write the demo data under %s\n", demo.c_str());
        return 1;
    }
    // From here on, relative game paths and the temporary seed.* files belong to the demo folder.
    fs::current_path(demo);
    // The tables are created before they are loaded, and both steps come before the seeds that
    // read forces.
    create_data_base_tables();
    load_data_bases();

    DemoFileSeeds(demo);
    StreamSeeds();
    WireSeeds();
    WorldSeeds();
    MessageSeeds();
    ImageAndSettingsSeeds();
    // Leaves the demo folder before deleting it, since it is still the working folder. The
    // temporary seed.* files go with it.
    fs::current_path(out);
    fs::remove_all(demo, ec);
    if (!ok)
    {
        std::fprintf(stderr, "fuzz_seeds: a seed could not be written under %s\n", out.c_str());
        return 1;
    }
    return 0;
}
