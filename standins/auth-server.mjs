// Local stand-in of the hosted authentication service (its /auth/v1 API, as
// the service's own JavaScript client calls it) and of the product API's
// token validation, on 127.0.0.1, for tests and local runs.
//
// Authentication (every request but authorize needs the header apikey = $AUTH_ANON_KEY):
//   POST /auth/v1/signup                      anonymous sign-up (no e-mail), or e-mail sign-up
//   POST /auth/v1/token?grant_type=password   e-mail and password
//   POST /auth/v1/token?grant_type=pkce       {auth_code, code_verifier}: single-use codes bound to
//                                             their S256 (or plain) challenge
//   POST /auth/v1/token?grant_type=refresh_token  single-use refresh tokens, rotated
//   GET  /auth/v1/user, PUT /auth/v1/user     the bearer's user; update (password, e-mail, data)
//   POST /auth/v1/recover                     password-reset mail
//   POST /auth/v1/logout?scope=global|local|others
//   GET  /auth/v1/authorize?provider=google&redirect_to=…&code_challenge=…
//                                             plays the provider and the service: redirects (302)
//                                             to redirect_to with a code for a Google account
// Product API:
//   POST /api/v1/authorization/access_token/validate   200 for a live access token, else 401
//
// Errors come in the service's JSON form {code, error_code, msg}. Tokens are
// JWT-shaped (HS256 over $AUTH_JWT_SECRET), unique per issue. Answers carry CORS
// headers and preflights are answered, so a page of another origin can call.
//
// Control (tests), no apikey:
//   GET  /__control/counters    {"<endpoint>": count}; endpoints: signup_anonymous, signup,
//                               token_password, token_pkce, token_refresh_token, user_get,
//                               user_put, recover, logout, authorize, validate, preflight
//   GET  /__control/requests    recent requests [{method, path, headers, body}]
//   GET  /__control/secrets     every token, refresh token, code and verifier issued or seen
//   GET  /__control/mails       mails "sent": [{to, kind: "signup"|"recovery", link, code}]
//   GET  /__control/users       users without passwords
//   POST /__control/behaviour   {"<endpoint>": {status, body, delayMs, hang, times}} scripted
//                               answers (times: how many requests it applies to; default all)
//   POST /__control/settings    {confirmEmail, accessTokenTtl, googleEmail}
//   POST /__control/users       {email, password, confirmed} makes an account
//   POST /__control/reset       forgets everything
//
// Ports: $PORT (0: a free one), and optionally $API_PORT, a second port with the
// same state (the product API's origin). $UPSTREAM / $API_UPSTREAM: an origin to
// which paths this server does not know are passed on (so one origin can also
// serve the release host or the suggestion service). Prints "listening <port>"
// (then "api listening <port>"). With $EXIT_WITH_STDIN=1 it ends when its
// standard input closes.
import http from "node:http";
import crypto from "node:crypto";
import { readBody } from "./read-body.mjs";

const ANON_KEY = process.env.AUTH_ANON_KEY || "local-anon-key";
const JWT_SECRET = process.env.AUTH_JWT_SECRET || crypto.randomBytes(32).toString("hex");
const VALIDATE_PATH = "/api/v1/authorization/access_token/validate";
const MAX_BODY = 1024 * 1024;

let state;
function reset() {
  state = {
    users: new Map(), // id -> user
    sessions: new Map(), // session id -> {userId, revoked}
    access: new Map(), // access token -> {userId, sessionId, exp}
    refresh: new Map(), // refresh token -> {userId, sessionId, used}
    codes: new Map(), // code -> {userId, challenge, method, used, recovery}
    counters: {},
    requests: [],
    secrets: [],
    mails: [],
    behaviour: {},
    settings: { confirmEmail: true, accessTokenTtl: 3600, googleEmail: "google.writer@example.com" },
  };
}
reset();

const b64url = (buf) => Buffer.from(buf).toString("base64url");
const now = () => Math.floor(Date.now() / 1000);

function jwt(payload) {
  const head = b64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const body = b64url(JSON.stringify(payload));
  const sig = crypto.createHmac("sha256", JWT_SECRET).update(`${head}.${body}`).digest("base64url");
  return `${head}.${body}.${sig}`;
}

function verifyJwt(token) {
  const parts = String(token).split(".");
  if (parts.length !== 3) return null;
  const expect = crypto.createHmac("sha256", JWT_SECRET).update(`${parts[0]}.${parts[1]}`).digest();
  const got = Buffer.from(parts[2], "base64url");
  if (got.length !== expect.length || !crypto.timingSafeEqual(got, expect)) return null;
  try {
    return JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
  } catch {
    return null;
  }
}

function secret(kind, value) {
  state.secrets.push({ kind, value });
  return value;
}

function publicUser(u) {
  return {
    id: u.id,
    aud: "authenticated",
    role: "authenticated",
    email: u.email ?? "",
    phone: "",
    email_confirmed_at: u.confirmed ? u.created_at : undefined,
    confirmation_sent_at: u.confirmation_sent_at,
    app_metadata: u.is_anonymous ? {} : { provider: u.provider, providers: [u.provider] },
    user_metadata: u.user_metadata,
    identities: [],
    created_at: u.created_at,
    updated_at: u.updated_at,
    is_anonymous: u.is_anonymous,
  };
}

function makeUser({
  email = null,
  password = null,
  is_anonymous = false,
  confirmed = false,
  provider = "email",
  data = {},
}) {
  const at = new Date().toISOString();
  const u = {
    id: crypto.randomUUID(),
    email,
    password,
    is_anonymous,
    confirmed,
    provider,
    user_metadata: data,
    created_at: at,
    updated_at: at,
  };
  state.users.set(u.id, u);
  return u;
}

function userByEmail(email) {
  const wanted = String(email).toLowerCase();
  for (const u of state.users.values()) if (u.email && u.email.toLowerCase() === wanted) return u;
  return null;
}

function issueSession(user, sessionId = crypto.randomUUID()) {
  if (!state.sessions.has(sessionId)) state.sessions.set(sessionId, { userId: user.id, revoked: false });
  const ttl = state.settings.accessTokenTtl;
  const iat = now();
  const access_token = secret(
    "access_token",
    jwt({
      aud: "authenticated",
      exp: iat + ttl,
      iat,
      sub: user.id,
      email: user.email ?? "",
      role: "authenticated",
      is_anonymous: user.is_anonymous,
      session_id: sessionId,
      jti: crypto.randomUUID(),
    }),
  );
  const refresh_token = secret("refresh_token", b64url(crypto.randomBytes(18)));
  state.access.set(access_token, { userId: user.id, sessionId, exp: iat + ttl });
  state.refresh.set(refresh_token, { userId: user.id, sessionId, used: false });
  return {
    access_token,
    token_type: "bearer",
    expires_in: ttl,
    expires_at: iat + ttl,
    refresh_token,
    user: publicUser(user),
  };
}

function issueCode(user, challenge, method, recovery = false) {
  const code = secret("code", crypto.randomUUID());
  state.codes.set(code, {
    userId: user.id,
    challenge,
    method: String(method || "s256").toLowerCase(),
    used: false,
    recovery,
  });
  return code;
}

function withQuery(address, key, value) {
  try {
    const u = new URL(address);
    u.searchParams.set(key, value);
    return u.toString();
  } catch {
    return null;
  }
}

class Fail extends Error {
  constructor(status, error_code, msg) {
    super(msg);
    this.status = status;
    this.error_code = error_code;
  }
}

function bearerUser(req) {
  const m = /^Bearer (.+)$/.exec(req.headers.authorization || "");
  if (!m) throw new Fail(401, "no_authorization", "This endpoint requires a Bearer token");
  const entry = state.access.get(m[1]);
  const claims = verifyJwt(m[1]);
  if (!entry || !claims) throw new Fail(403, "bad_jwt", "invalid JWT: unable to parse or verify signature");
  if (entry.exp <= now()) throw new Fail(403, "bad_jwt", "invalid JWT: token is expired");
  const session = state.sessions.get(entry.sessionId);
  if (!session || session.revoked)
    throw new Fail(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  return { user: state.users.get(entry.userId), entry };
}

// ---------------------------------------------------------------------------
// Endpoints. Each answers [status, body] or throws Fail.

const handlers = {
  signup(req, body, query) {
    const email = body.email;
    if (!email && !body.phone) {
      count("signup_anonymous");
      const user = makeUser({ is_anonymous: true, data: body.data || {} });
      return [200, issueSession(user)];
    }
    count("signup");
    if (typeof email !== "string" || !/^[^@\s]+@[^@\s]+$/.test(email))
      throw new Fail(400, "validation_failed", "Unable to validate email address: invalid format");
    if (typeof body.password !== "string" || body.password.length < 6)
      throw new Fail(422, "weak_password", "Password should be at least 6 characters.");
    if (userByEmail(email)) throw new Fail(422, "user_already_exists", "User already registered");
    const user = makeUser({
      email,
      password: body.password,
      data: body.data || {},
      confirmed: !state.settings.confirmEmail,
    });
    if (body.code_verifier !== undefined) secret("verifier", body.code_verifier);
    if (user.confirmed) return [200, issueSession(user)];
    user.confirmation_sent_at = new Date().toISOString();
    const redirect = query.get("redirect_to") || "";
    const code = body.code_challenge ? issueCode(user, body.code_challenge, body.code_challenge_method) : null;
    state.mails.push({ to: email, kind: "signup", code, link: code ? withQuery(redirect, "code", code) : redirect });
    return [200, publicUser(user)];
  },

  token(req, body, query) {
    const grant = query.get("grant_type");
    if (grant === "password") {
      count("token_password");
      const user = typeof body.email === "string" ? userByEmail(body.email) : null;
      if (!user || user.password !== body.password)
        throw new Fail(400, "invalid_credentials", "Invalid login credentials");
      if (!user.confirmed) throw new Fail(400, "email_not_confirmed", "Email not confirmed");
      return [200, issueSession(user)];
    }
    if (grant === "pkce") {
      count("token_pkce");
      if (typeof body.auth_code === "string") secret("code", body.auth_code);
      if (typeof body.code_verifier === "string" && body.code_verifier) secret("verifier", body.code_verifier);
      if (!body.auth_code || !body.code_verifier)
        throw new Fail(
          400,
          "validation_failed",
          "invalid request: both auth code and code verifier should be non-empty",
        );
      const entry = state.codes.get(body.auth_code);
      if (!entry || entry.used)
        throw new Fail(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
      entry.used = true; // a code is spent by its first exchange, right or wrong
      const derived =
        entry.method === "plain"
          ? body.code_verifier
          : crypto.createHash("sha256").update(body.code_verifier).digest("base64url");
      if (derived !== entry.challenge)
        throw new Fail(403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
      const user = state.users.get(entry.userId);
      user.confirmed = true;
      return [200, issueSession(user)];
    }
    if (grant === "refresh_token") {
      count("token_refresh_token");
      const entry = state.refresh.get(body.refresh_token);
      if (!entry) throw new Fail(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      if (entry.used) throw new Fail(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
      const session = state.sessions.get(entry.sessionId);
      if (!session || session.revoked)
        throw new Fail(400, "session_not_found", "Invalid Refresh Token: Session Expired");
      entry.used = true;
      return [200, issueSession(state.users.get(entry.userId), entry.sessionId)];
    }
    count("token_other");
    throw new Fail(400, "unsupported_grant_type", "unsupported_grant_type");
  },

  user_get(req) {
    const { user } = bearerUser(req);
    return [200, publicUser(user)];
  },

  user_put(req, body) {
    const { user } = bearerUser(req);
    if (body.password !== undefined) {
      if (typeof body.password !== "string" || body.password.length < 6)
        throw new Fail(422, "weak_password", "Password should be at least 6 characters.");
      if (body.password === user.password)
        throw new Fail(422, "same_password", "New password should be different from the old password.");
      user.password = body.password;
    }
    if (typeof body.email === "string") user.email = body.email;
    if (body.data && typeof body.data === "object") user.user_metadata = { ...user.user_metadata, ...body.data };
    user.updated_at = new Date().toISOString();
    return [200, publicUser(user)];
  },

  recover(req, body, query) {
    if (typeof body.email !== "string" || !/^[^@\s]+@[^@\s]+$/.test(body.email))
      throw new Fail(400, "validation_failed", "Unable to validate email address: invalid format");
    const user = userByEmail(body.email);
    // Whether the address has an account is not told to the caller.
    if (user) {
      const redirect = query.get("redirect_to") || "";
      const code = body.code_challenge ? issueCode(user, body.code_challenge, body.code_challenge_method, true) : null;
      state.mails.push({
        to: body.email,
        kind: "recovery",
        code,
        link: code ? withQuery(redirect, "code", code) : redirect,
      });
    }
    return [200, {}];
  },

  logout(req, body, query) {
    const { user, entry } = bearerUser(req);
    const scope = query.get("scope") || "global";
    for (const [id, s] of state.sessions) {
      if (s.userId !== user.id) continue;
      if (scope === "local" && id !== entry.sessionId) continue;
      if (scope === "others" && id === entry.sessionId) continue;
      s.revoked = true;
    }
    return [204, null];
  },

  authorize(req, body, query) {
    const provider = query.get("provider");
    const redirect = query.get("redirect_to");
    if (provider !== "google")
      throw new Fail(400, "validation_failed", "Unsupported provider: provider is not enabled");
    if (!redirect || !withQuery(redirect, "x", "y"))
      throw new Fail(400, "validation_failed", "redirect_to is not a valid address");
    const challenge = query.get("code_challenge");
    if (!challenge) throw new Fail(400, "validation_failed", "PKCE flow requires code_challenge");
    const email = state.settings.googleEmail;
    const user = userByEmail(email) || makeUser({ email, confirmed: true, provider: "google" });
    const code = issueCode(user, challenge, query.get("code_challenge_method"));
    return [302, null, { location: withQuery(redirect, "code", code) }];
  },

  validate(req) {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization || "");
    const token = m ? m[1] : "";
    const entry = state.access.get(token);
    const claims = verifyJwt(token);
    const session = entry && state.sessions.get(entry.sessionId);
    if (!entry || !claims || claims.exp <= now() || !session || session.revoked)
      return [401, { detail: "Invalid access token" }];
    return [200, { valid: true, user_id: entry.userId }];
  },
};

function route(method, path) {
  if (path === VALIDATE_PATH && method === "POST") return ["validate", false];
  const table = {
    "POST /auth/v1/signup": "signup",
    "POST /auth/v1/token": "token",
    "GET /auth/v1/user": "user_get",
    "PUT /auth/v1/user": "user_put",
    "POST /auth/v1/recover": "recover",
    "POST /auth/v1/logout": "logout",
    "GET /auth/v1/authorize": "authorize",
  };
  const name = table[`${method} ${path}`];
  // The browser opens the authorize address itself, without the key.
  return name ? [name, name !== "authorize"] : [null, false];
}

function count(name) {
  state.counters[name] = (state.counters[name] || 0) + 1;
}

// The counter name of a request, known before it is handled (for scripted answers).
function counterName(name, body, query) {
  if (name === "signup") return body.email || body.phone ? "signup" : "signup_anonymous";
  if (name === "token") return `token_${query.get("grant_type")}`;
  return name;
}

// ---------------------------------------------------------------------------

const CORS = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "GET, POST, PUT, DELETE, OPTIONS",
  "access-control-expose-headers": "x-supabase-api-version",
  "access-control-max-age": "600",
};

function send(res, status, body, headers = {}) {
  const h = { ...CORS, ...headers };
  if (body === null || body === undefined) {
    res.writeHead(status, h).end();
    return;
  }
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, { "content-type": "application/json", ...h }).end(text);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function forward(req, res, upstream, raw) {
  const target = new URL(req.url, upstream);
  const out = http.request(target, { method: req.method, headers: { ...req.headers, host: target.host } }, (up) => {
    res.writeHead(up.statusCode || 502, up.headers);
    up.pipe(res);
    // A body the upstream cut off is cut off here too: ending it cleanly
    // would pass a broken answer for a whole one.
    up.on("aborted", () => res.destroy());
    up.on("error", () => res.destroy());
  });
  out.on("error", () => {
    // Reset after the answer began: the answer breaks off, as the upstream's did.
    if (res.headersSent) res.destroy();
    else send(res, 502, { message: "upstream unavailable" });
  });
  res.on("close", () => out.destroy());
  out.end(raw);
}

async function control(req, res, path, raw) {
  const body = raw ? JSON.parse(raw) : {};
  if (req.method === "GET" && path === "/__control/counters") return send(res, 200, state.counters);
  if (req.method === "GET" && path === "/__control/requests") return send(res, 200, state.requests);
  if (req.method === "GET" && path === "/__control/secrets") return send(res, 200, state.secrets);
  if (req.method === "GET" && path === "/__control/mails") return send(res, 200, state.mails);
  if (req.method === "GET" && path === "/__control/users")
    return send(res, 200, [...state.users.values()].map(publicUser));
  if (req.method === "POST" && path === "/__control/behaviour") {
    state.behaviour = body;
    return send(res, 204, null);
  }
  if (req.method === "POST" && path === "/__control/settings") {
    Object.assign(state.settings, body);
    return send(res, 204, null);
  }
  if (req.method === "POST" && path === "/__control/users") {
    const u = makeUser({ email: body.email, password: body.password, confirmed: body.confirmed !== false });
    return send(res, 200, publicUser(u));
  }
  if (req.method === "POST" && path === "/__control/reset") {
    reset();
    return send(res, 204, null);
  }
  return send(res, 404, { message: "unknown control" });
}

function makeServer(upstream) {
  return http.createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const path = url.pathname;
    let raw;
    try {
      const body = await readBody(req, {
        limit: MAX_BODY,
        tooLarge: () => new Fail(413, "request_too_large", "Request body too large"),
      });
      raw = body.toString("utf8");
    } catch (e) {
      return send(res, e.status || 400, { code: e.status || 400, error_code: e.error_code, msg: e.message });
    }
    if (path.startsWith("/__control/")) {
      try {
        return await control(req, res, path, raw);
      } catch (e) {
        return send(res, 400, { message: String(e.message) });
      }
    }
    const [name, needsKey] = route(req.method === "OPTIONS" ? "" : req.method, path);
    if (req.method === "OPTIONS" && (path.startsWith("/auth/v1/") || path === VALIDATE_PATH)) {
      count("preflight");
      return send(res, 204, null, {
        "access-control-allow-headers": req.headers["access-control-request-headers"] || "*",
      });
    }
    if (!name) {
      if (upstream) return forward(req, res, upstream, raw);
      return send(res, 404, { code: 404, error_code: "not_found", msg: "Not found" });
    }
    let body = {};
    if (raw) {
      try {
        body = JSON.parse(raw);
      } catch {
        return send(res, 400, { code: 400, error_code: "bad_json", msg: "Could not parse request body as JSON" });
      }
      if (body === null || typeof body !== "object") body = {};
    }
    state.requests.push({ method: req.method, path: req.url, headers: req.headers, body: raw });
    if (state.requests.length > 500) state.requests.shift();
    if (needsKey && req.headers.apikey !== ANON_KEY) {
      return send(res, 401, { message: "Invalid API key", hint: "Double check your apikey header." });
    }

    const counter = counterName(name, body, url.searchParams);
    const scripted = state.behaviour[counter];
    if (scripted && (scripted.times === undefined || scripted.times > 0)) {
      if (scripted.times !== undefined) scripted.times -= 1;
      if (scripted.delayMs) await sleep(scripted.delayMs);
      if (scripted.hang) {
        count(counter);
        return; // never answers
      }
      if (scripted.status) {
        count(counter);
        const status = scripted.status;
        return send(
          res,
          status,
          scripted.body ?? { code: status, error_code: `status_${status}`, msg: `Scripted failure ${status}` },
        );
      }
    }
    if (name === "validate") count("validate");
    else if (
      name === "user_get" ||
      name === "user_put" ||
      name === "recover" ||
      name === "logout" ||
      name === "authorize"
    )
      count(name);
    try {
      const [status, answer, headers] = handlers[name](req, body, url.searchParams);
      return send(res, status, answer, headers);
    } catch (e) {
      if (e instanceof Fail) return send(res, e.status, { code: e.status, error_code: e.error_code, msg: e.message });
      return send(res, 500, { code: 500, error_code: "unexpected_failure", msg: "Unexpected failure" });
    }
  });
}

const servers = [];
function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(Number(port || 0), "127.0.0.1", () => resolve(server.address().port));
  });
}

const main = makeServer(process.env.UPSTREAM || "");
servers.push(main);
const mainPort = await listen(main, process.env.PORT);
console.log(`listening ${mainPort}`);
if (process.env.API_PORT !== undefined && process.env.API_PORT !== "") {
  const api = makeServer(process.env.API_UPSTREAM || "");
  servers.push(api);
  console.log(`api listening ${await listen(api, process.env.API_PORT)}`);
}

function stop() {
  for (const s of servers) {
    s.close();
    s.closeAllConnections?.();
  }
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
if (process.env.EXIT_WITH_STDIN === "1") {
  process.stdin.on("end", stop);
  process.stdin.resume();
}
