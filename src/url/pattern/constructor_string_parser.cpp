/*
 * Splits a constructor string into one pattern text per URL component with a state machine over
 * tokens. parse_constructor_string() tokenizes the input and hands it to run(), which walks the
 * tokens; step() decides from the state whether the current token ends a component, and
 * change_state() then cuts that component's text out of the input. Where the kind of component
 * shows only later, as with a protocol or a username, the parser rewinds and reads the same tokens
 * again in the right state. The result is moved out at the end, so a parser object serves a single
 * run.
 */
#include "pattern/constructor_string_parser.h"

#include <string>
#include <vector>

#include "parser/schemes.h"
#include "pattern/canonicalize.h"
#include "pattern/code_points.h"
#include "pattern/component.h"
#include "pattern/tokenizer.h"

namespace corvane::url::pattern {

namespace {

// The states init, authority and done have no field in the result: the first two only look ahead
// for a delimiter, and done ends the run.
enum class State {
  init,
  protocol,
  authority,
  username,
  password,
  hostname,
  port,
  pathname,
  search,
  hash,
  done,
};

// Two units of position are in play: component_start_ and token_index_ count tokens, while
// Token::index is an offset in code points into input_. The token list must finish with an end
// token, because safe_token() falls back on the last element and run() stores the final component
// when it meets that token.
class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  Result<UrlPatternInit> run() {
    while (token_index_ < tokens_.size()) {
      // The default is one token per pass. change_state() and rewind() set this to 0 because they
      // have already placed token_index_ on the next token to read, which would otherwise be
      // skipped.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::end) {
        if (state_ == State::init) {
          // No protocol was found: the whole string is relative to the base URL.
          rewind();
          // component_start_ is still 0 here, so the very first token decides: "?q" becomes a
          // search, "#h" a hash, and "/a" a pathname that keeps its slash.
          if (is_hash_prefix()) {
            change_state(State::hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::search, 1);
          } else {
            change_state(State::pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::authority) {
          rewind_and_set_state(State::hostname);
          token_index_ += token_increment_;
          continue;
        }
        // Stores the last component. Components after it stay unset, because change_state() fills
        // in none when the new state is done.
        change_state(State::done, 0);
        break;
      }
      // Tokens inside "{...}" never reach step(), so a delimiter within a group does not split the
      // string. The end token is tested before this, so a group left open cannot hide it.
      if (tokens_[token_index_].type == TokenType::open) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::close) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      if (Status s = step(); !s) return s.error();
      token_index_ += token_increment_;
    }
    if (result_.hostname && !result_.port) result_.port = std::string();
    return std::move(result_);
  }

 private:
  // A token that passes no test of its state simply stays in the current component, whose text is
  // cut later, when some token ends it.
  Status step() {
    switch (state_) {
      case State::init:
        if (is_protocol_suffix()) rewind_and_set_state(State::protocol);
        break;
      case State::protocol:
        if (is_protocol_suffix()) {
          // This has to run before change_state(), which moves the positions that delimit the
          // protocol text and reads the flag set here.
          if (Status s = compute_protocol_matches_special_scheme(); !s) return s;
          State next_state = State::pathname;
          std::size_t skip = 1;
          if (next_is_authority_slashes()) {
            next_state = State::authority;
            // Skips ":", "/" and "/". Without slashes only ":" is skipped, and the scheme decides:
            // "data:foo" goes on to the pathname "foo", but "https:foo" still has an authority.
            skip = 3;
          } else if (protocol_matches_special_scheme_) {
            next_state = State::authority;
          }
          change_state(next_state, skip);
        }
        break;
      case State::authority:
        // An "@" proves that the text since the authority began holds credentials, so it is read
        // again from there as a username; a "/", "?" or "#" coming first proves that it is a host.
        if (is_identity_terminator()) {
          rewind_and_set_state(State::username);
        } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
          rewind_and_set_state(State::hostname);
        }
        break;
      case State::username:
        if (is_password_prefix()) {
          change_state(State::password, 1);
        } else if (is_identity_terminator()) {
          change_state(State::hostname, 1);
        }
        break;
      case State::password:
        if (is_identity_terminator()) change_state(State::hostname, 1);
        break;
      case State::hostname:
        // Colons inside brackets belong to an IPv6 address. In "[::1]:8080" the depth is 1 at the
        // first two colons and back to 0 at the third, which alone starts the port.
        if (is_ipv6_open()) {
          ++hostname_ipv6_bracket_depth_;
        } else if (is_ipv6_close()) {
          --hostname_ipv6_bracket_depth_;
        } else if (is_port_prefix() && hostname_ipv6_bracket_depth_ == 0) {
          change_state(State::port, 1);
        } else if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::port:
        if (is_pathname_start()) {
          change_state(State::pathname, 0);
        } else if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::pathname:
        if (is_search_prefix()) {
          change_state(State::search, 1);
        } else if (is_hash_prefix()) {
          change_state(State::hash, 1);
        }
        break;
      case State::search:
        if (is_hash_prefix()) change_state(State::hash, 1);
        break;
      case State::hash:
      case State::done:
        break;
    }
    return {};
  }

  static bool one_of(State state, std::initializer_list<State> states) {
    for (const State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  std::optional<std::string>* field(State state) {
    switch (state) {
      case State::protocol:
        return &result_.protocol;
      case State::username:
        return &result_.username;
      case State::password:
        return &result_.password;
      case State::hostname:
        return &result_.hostname;
      case State::port:
        return &result_.port;
      case State::pathname:
        return &result_.pathname;
      case State::search:
        return &result_.search;
      case State::hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  // Stores the finished component, then starts the next one skip tokens further on. The text is
  // cut before token_index_ moves, so the current token is not part of it. A skip of 0 makes that
  // token the first of the next component, as for a pathname's "/", and 1 drops a delimiter such
  // as "?".
  void change_state(State new_state, std::size_t skip) {
    if (std::optional<std::string>* target = field(state_)) *target = make_component_string();
    if (state_ != State::init && new_state != State::done) {
      if (one_of(state_, {State::protocol, State::authority, State::username, State::password}) &&
          one_of(new_state, {State::port, State::pathname, State::search, State::hash}) &&
          !result_.hostname) {
        result_.hostname = std::string();
      }
      if (one_of(state_, {State::protocol, State::authority, State::username, State::password,
                          State::hostname, State::port}) &&
          one_of(new_state, {State::search, State::hash}) && !result_.pathname) {
        result_.pathname = protocol_matches_special_scheme_ ? "/" : "";
      }
      if (one_of(state_, {State::protocol, State::authority, State::username, State::password,
                          State::hostname, State::port, State::pathname}) &&
          new_state == State::hash && !result_.search) {
        result_.search = std::string();
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  // Stores nothing and keeps component_start_, so the tokens read so far are seen again under the
  // new state.
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // Lets next_is_authority_slashes() look two tokens ahead near the end of the list without a
  // bounds check of its own.
  const Token& safe_token(std::size_t index) const {
    if (index < tokens_.size()) return tokens_[index];
    return tokens_.back();  // the end token
  }

  // The token type matters as much as the value: a ":" that opens a name or a "?" typed as a
  // modifier is pattern syntax and not a delimiter.
  bool is_non_special_pattern_char(std::size_t index, char32_t value) const {
    const Token& token = safe_token(index);
    if (token.value.size() != 1 || token.value.front() != value) return false;
    return token.type == TokenType::character || token.type == TokenType::escaped_character ||
           token.type == TokenType::invalid_character;
  }

  bool is_protocol_suffix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool next_is_authority_slashes() const {
    return is_non_special_pattern_char(token_index_ + 1, U'/') &&
           is_non_special_pattern_char(token_index_ + 2, U'/');
  }
  bool is_identity_terminator() const { return is_non_special_pattern_char(token_index_, U'@'); }
  bool is_password_prefix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool is_port_prefix() const { return is_non_special_pattern_char(token_index_, U':'); }
  bool is_pathname_start() const { return is_non_special_pattern_char(token_index_, U'/'); }
  bool is_hash_prefix() const { return is_non_special_pattern_char(token_index_, U'#'); }
  bool is_ipv6_open() const { return is_non_special_pattern_char(token_index_, U'['); }
  bool is_ipv6_close() const { return is_non_special_pattern_char(token_index_, U']'); }

  // "?" starts the search unless it is a modifier of the group just before it.
  bool is_search_prefix() const {
    if (is_non_special_pattern_char(token_index_, U'?')) return true;
    if (tokens_[token_index_].value != U"?") return false;
    if (token_index_ == 0) return true;
    // In "/a?q" the previous token is a plain character, so the search starts; in "/:id?" it is a
    // name, so "?" stays in the pathname as its modifier.
    const Token& previous = safe_token(token_index_ - 1);
    return !(previous.type == TokenType::name || previous.type == TokenType::regexp ||
             previous.type == TokenType::close || previous.type == TokenType::asterisk);
  }

  // Takes the raw input from the component's first token up to, but not including, the current
  // one, so braces and escapes survive for the component's own parse.
  std::string make_component_string() const {
    const Token& token = tokens_[token_index_];
    const std::size_t start = safe_token(component_start_).index;
    return to_utf8(std::u32string_view(input_).substr(start, token.index - start));
  }

  // Compiles the protocol as a pattern instead of comparing text, so "http{s}?" counts as special
  // too. One matching scheme is enough, and a protocol that does not compile fails the whole
  // parse.
  Status compute_protocol_matches_special_scheme() {
    const std::string protocol = make_component_string();
    Result<Component> component =
        Component::compile(protocol, canonicalize_protocol, default_options());
    if (!component)
      return make_error("protocol \"" + protocol + "\": " + component.error().message);
    for (const detail::SpecialScheme& scheme : detail::kSpecialSchemes) {
      if (component->matches(scheme.name)) {
        protocol_matches_special_scheme_ = true;
        break;
      }
    }
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int group_depth_ = 0;
  int hostname_ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_scheme_ = false;
  State state_ = State::init;
};

}  // namespace

// The tokens must come from the same code points the parser receives, since their indexes are used
// as offsets into that text.
Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
  std::u32string code_points = utf8_to_code_points(input);
  Result<std::vector<Token>> tokens = tokenize(code_points, TokenizePolicy::lenient);
  if (!tokens) return tokens.error();
  return ConstructorStringParser(std::move(code_points), std::move(tokens.value())).run();
}

}  // namespace corvane::url::pattern
