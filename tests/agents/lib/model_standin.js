// A stand-in for the model APIs the agent clients talk to: the Anthropic
// Messages API (Claude Code) and the OpenAI Responses API (Codex), streamed as
// the clients ask. It plays a scripted model: `decide` is given each request
// the client makes and answers with tool calls or with a final text. Every
// request is recorded, so a test can read what the client showed the model:
// the tools offered, the instructions, the results of the calls.
import http from 'node:http';

// What `decide(request)` answers: { calls: [{ name, input }] } to call tools
// (with `namespace` for a Responses API tool inside a namespace, as Codex
// offers each MCP server's tools), or { text } to end the turn.
export async function startModelStandin(decide) {
  const requests = [];
  let nextId = 1;
  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const raw = Buffer.concat(chunks).toString('utf8');
      let body = null;
      try { body = raw ? JSON.parse(raw) : null; } catch { body = raw; }
      const request = { method: req.method, url: req.url, body };
      requests.push(request);
      const url = req.url.split('?')[0];
      if (url.endsWith('/messages/count_tokens')) return sendJson(res, { input_tokens: 100 });
      if (url.endsWith('/messages') && req.method === 'POST') {
        return answerMessages(res, body, decide(request), nextId++);
      }
      if (url.endsWith('/responses') && req.method === 'POST') {
        return answerResponses(res, body, decide(request), nextId++);
      }
      if (url.endsWith('/models')) return sendJson(res, { object: 'list', data: [], models: [] });
      res.writeHead(404, { 'content-type': 'application/json' });
      res.end('{"error":{"type":"not_found_error","message":"not served by the stand-in"}}');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function sendJson(res, value) {
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(JSON.stringify(value));
}

function sendEvents(res, events) {
  res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache' });
  for (const [event, data] of events) res.write(`event: ${event}\ndata: ${JSON.stringify(data)}\n\n`);
  res.end();
}

const usage = { input_tokens: 100, output_tokens: 10 };

// A Messages API answer, streamed when the request asks for it.
function answerMessages(res, body, turn, id) {
  const content = turn.calls
    ? turn.calls.map((call, i) => ({ type: 'tool_use', id: `toolu_${id}_${i}`, name: call.name, input: call.input }))
    : [{ type: 'text', text: turn.text }];
  const stopReason = turn.calls ? 'tool_use' : 'end_turn';
  const message = {
    id: `msg_${id}`, type: 'message', role: 'assistant', model: body?.model ?? 'stand-in',
    content, stop_reason: stopReason, stop_sequence: null, usage,
  };
  if (!body?.stream) return sendJson(res, message);
  const events = [['message_start', { type: 'message_start', message: { ...message, content: [], stop_reason: null } }]];
  content.forEach((block, index) => {
    if (block.type === 'text') {
      events.push(['content_block_start', { type: 'content_block_start', index, content_block: { type: 'text', text: '' } }]);
      events.push(['content_block_delta', { type: 'content_block_delta', index, delta: { type: 'text_delta', text: block.text } }]);
    } else {
      events.push(['content_block_start', { type: 'content_block_start', index, content_block: { ...block, input: {} } }]);
      events.push(['content_block_delta', {
        type: 'content_block_delta', index, delta: { type: 'input_json_delta', partial_json: JSON.stringify(block.input) },
      }]);
    }
    events.push(['content_block_stop', { type: 'content_block_stop', index }]);
  });
  events.push(['message_delta', { type: 'message_delta', delta: { stop_reason: stopReason, stop_sequence: null }, usage }]);
  events.push(['message_stop', { type: 'message_stop' }]);
  sendEvents(res, events);
}

// A Responses API answer, always streamed (Codex asks for nothing else).
function answerResponses(res, body, turn, id) {
  const items = turn.calls
    ? turn.calls.map((call, i) => ({
      type: 'function_call', id: `fc_${id}_${i}`, call_id: `call_${id}_${i}`, name: call.name,
      ...(call.namespace ? { namespace: call.namespace } : {}),
      arguments: JSON.stringify(call.input), status: 'completed',
    }))
    : [{
      type: 'message', id: `msg_${id}`, role: 'assistant', status: 'completed',
      content: [{ type: 'output_text', text: turn.text, annotations: [] }],
    }];
  const response = { id: `resp_${id}`, object: 'response', model: body?.model ?? 'stand-in', output: [] };
  const events = [['response.created', { type: 'response.created', response: { ...response, status: 'in_progress' } }]];
  items.forEach((item, output_index) => {
    events.push(['response.output_item.added', { type: 'response.output_item.added', output_index, item }]);
    events.push(['response.output_item.done', { type: 'response.output_item.done', output_index, item }]);
  });
  events.push(['response.completed', {
    type: 'response.completed',
    response: {
      ...response, status: 'completed', output: items,
      usage: { input_tokens: 100, input_tokens_details: { cached_tokens: 0 }, output_tokens: 10,
        output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 110 },
    },
  }]);
  sendEvents(res, events);
}
