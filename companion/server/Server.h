// The companion's HTTP server on 127.0.0.1: the page files of its web folder and the JSON API
// under "/api/". One request per connection; every answer closes its connection.
//
// The network thread of a LoopbackServer ("dravo.net") runs the listener and every connection:
// receives, framing, the refusals of requests that cannot be framed, the interim "100 Continue",
// and the answers that never wait (page files, sent from their descriptor as the client reads,
// and the routes that only read memory). Other framed requests are answered on the growing
// "dravo.work" pool, because API routes may block for a long time (PowerPoint, the main thread,
// the drawing layer), and the answers are written back on the network thread.
//
// Not for: anything but loopback clients. The listener binds 127.0.0.1 only, with address reuse
// (SO_REUSEADDR) so a restart finds its port, never SO_REUSEPORT.
#pragma once

#include "common/Clock.h"
#include "common/Json.h"
#include "common/LoopbackServer.h"
#include "common/OpenFile.h"
#include "companion/server/Request.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vd::companion {

class Server {
 public:
  // Every answer of the server, the API routes' included.
  struct Reply {
    int code = 200;
    std::string type;
    std::string body;
    std::optional<OpenFile> file;  // a page file, sent after the head in place of `body`
  };

  // The waits of the server; tests inject short ones.
  struct Timing {
    Clock::Duration retryDelay = secs(2.0);   // between a listener failure and the next start
    int maxRetries = 15;                      // restarts in a row before giving up
    Clock::Duration deadline = secs(30.0);    // from acceptance until the request is framed
    Clock::Duration drain = secs(2.0);        // reading leftovers after an answer, before closing
    Clock::Duration stall = kSendStall;       // an answer's send taking no byte for this long ends it
  };

  // Told, on the network thread, the sentence of the give-up line once the server stops trying.
  using GaveUp = std::function<void(const std::string& sentence)>;

  // Stores the web folder (with its links resolved), becomes Server::shared() and starts
  // listening on PORT by itself.
  explicit Server(const std::filesystem::path& web);
  Server(const std::filesystem::path& web, Timing timing, GaveUp gaveUp = nullptr);
  // The program keeps its server until it ends; tests stop theirs here.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The one server of the process, or null before it exists.
  static Server* shared();

  const std::filesystem::path& web() const { return web_; }

  // An answer holding the object as JSON (a fixed "Internal error" body when it is no object).
  static Reply json(int code, const Json& object);
  // Sets "ok" to true and answers 200 with the object.
  static Reply ok(Json object);
  // The reason phrase of a status ("OK" for every status the server does not refuse with).
  static std::string_view reason(int code);
  // The status line and headers of an answer, up to and including the empty line.
  static std::string head(const Reply& reply);

  // The access rule: the refusal a framed request gets on a server listening on `port`, or
  // nothing when it may go on to the API routes or the page files.
  static std::optional<Reply> refusal(const Request& request, uint16_t port);

  // The page file of `web` (a folder with its links resolved) named by a request path, open to be
  // sent whatever its size, or 404 "Not found".
  static Reply file(const std::filesystem::path& web, std::string_view path);
  // The built-in page for a page that the windows or the drawing layer open and that `web` does
  // not hold, or nothing (ServerPlaceholder.cpp).
  static std::optional<Reply> placeholder(const std::filesystem::path& web, std::string_view path);
  // The answer to one framed request: the access rule, then the API or a page file. A failure
  // inside one request answers 500 and never reaches the server.
  Reply answer(const Request& request);
  // Where a request is answered: on the network thread when the answer never waits (page files,
  // refusals, the routes that only read memory); on the main thread when all it waits for is the
  // main thread's state, unless the main thread has caught up with its tasks; on the pool when
  // it may block (PowerPoint, the drawing layer's page).
  enum class AnsweredOn { network, main, pool };
  static AnsweredOn answeredOn(const Request& request);
  // Content-Type by lower-case file extension.
  static const std::map<std::string, std::string, std::less<>>& types();

  // The API under "/api/" for one request that passed the access rule (ServerApi.cpp).
  Reply api(const Request& request);

  // The selection items waiting for the drawing layer's page (JSON objects): replaced when a new
  // layer opens, added to by another edit while it is open.
  Json pending() const;
  void setPending(Json items);
  void addPending(const Json& items);

  // Readers that the routes and the placing share (ServerReaders.cpp).
  // A macro reply's lines: split at LF, CR, CR LF, VT, FF, U+0085, U+2028 and U+2029, empty
  // lines dropped.
  static std::vector<std::string> replyLines(std::string_view text);
  // The selection items of a selection reply ("OK|" header line, then one shape a line).
  static Json items(std::string_view reply);
  // A "k=v&k=v" text as an object of numbers and texts.
  static Json info(std::string_view text);
  // A JSON number or a text as a finite double (a decimal comma reads as a point), else nothing.
  static std::optional<double> doubleValue(const Json* value);
  // A JSON text as is, a number (true and false as 1 and 0) as its shortest text, else `fallback`.
  static std::string stringValue(const Json* value, std::string_view fallback);
  // "true", "yes" or a non-zero number, trimmed and in any case.
  static bool flag(std::string_view text);

  // One shape that the placing macro reports (ServerInsert.cpp).
  struct Placed {
    int64_t k = -1;          // the drawn part it was made from; -1 when unreadable
    std::string name;
    std::string id;          // "" in the short form
    double left = 0, top = 0, width = 0, height = 0, rot = 0;
    bool fh = false, fv = false;
    bool need = false;       // the add-in asks for a gradient template
  };
  // The count and the shapes of a placed reply.
  static std::pair<int64_t, std::vector<Placed>> placed(std::string_view reply);
  // The body of POST "/api/insert": places a drawing on the slide; the answer object.
  Json insert(const Json& body);

 private:
  class Framing;

  void start();
  void ready(uint16_t port);
  void failed(const std::string& error);
  void retry();
  Reply command(const Request& request);
  Reply slide(const Request& request);
  // The bytes of an answer as the connection writes them.
  static WireAnswer wire(Reply reply);

  const std::filesystem::path web_;
  const Timing timing_;
  const GaveUp gaveUp_;
  // Guards pending_ and png_, held only to copy a value in or out.
  mutable std::mutex lock_;
  Json pending_ = Json::array();
  std::optional<std::string> png_;  // the last slide picture
  // Placings run one at a time: two at once would interleave hiding the layer and restoring
  // PowerPoint's scroll position.
  std::mutex placing_;
  int attempts_ = 0;  // restarts since the listener was last ready; the network thread's alone
  // The listener, the connections, the network thread and the pool.
  std::unique_ptr<LoopbackServer> net_;
};

}  // namespace vd::companion
