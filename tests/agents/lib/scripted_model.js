// A model that takes scripted turns, and readers for what each client showed
// it. A turn is picked by how many turns the model has already taken in the
// conversation the request carries, so side requests a client makes (a title
// for the session, a count of tokens) never move the script on.
import { startModelStandin } from './model_standin.js';

// Claude Code: requests with tools are the conversation's; the rest get a
// plain answer. `turns[i]` is an answer as `decide` returns it, or a function
// of the request's body that gives one.
export function startScriptedClaudeModel(turns) {
  return startModelStandin(({ body }) => {
    if (!Array.isArray(body?.tools) || body.tools.length === 0) return { text: 'ok' };
    const taken = body.messages.filter((m) => m.role === 'assistant').length;
    const turn = turns[taken] ?? { text: 'Done.' };
    return typeof turn === 'function' ? turn(body) : turn;
  });
}

// Codex: the Responses API's input holds the model's earlier calls.
export function startScriptedCodexModel(turns) {
  return startModelStandin(({ body }) => {
    const taken = (body?.input ?? []).filter((item) => item.type === 'function_call').length;
    return turns[taken] ?? { text: 'Done.' };
  });
}

export const conversationRequests = (standin) =>
  standin.requests.filter((r) => Array.isArray(r.body?.tools) && r.body.tools.length > 0);

// Every text a Messages API request shows the model, joined.
export function messagesText(body) {
  const texts = [];
  const collect = (content) => {
    if (typeof content === 'string') return texts.push(content);
    for (const block of content ?? []) {
      if (block.type === 'text') texts.push(block.text);
      if (block.type === 'tool_result') collect(block.content);
    }
  };
  for (const message of body.messages) collect(message.content);
  for (const block of Array.isArray(body.system) ? body.system : [{ type: 'text', text: body.system ?? '' }]) {
    texts.push(block.text);
  }
  return texts.join('\n');
}

// The tool_result blocks of a Messages API request, in order: what the model
// was shown of each call, as text, and whether the client marked it an error.
export function claudeToolResults(body) {
  const results = [];
  for (const message of body.messages) {
    if (!Array.isArray(message.content)) continue;
    for (const block of message.content) {
      if (block.type !== 'tool_result') continue;
      const text = typeof block.content === 'string' ? block.content
        : (block.content ?? []).filter((c) => c.type === 'text').map((c) => c.text).join('\n');
      results.push({ id: block.tool_use_id, text, isError: block.is_error === true, content: block.content });
    }
  }
  return results;
}

// The function_call_output items of a Responses API request: what Codex
// showed the model of each call.
export const codexToolOutputs = (body) =>
  (body.input ?? []).filter((item) => item.type === 'function_call_output')
    .map((item) => (typeof item.output === 'string' ? item.output : JSON.stringify(item.output)));

// The JSON object inside a text the client wrapped around it (Codex puts the
// call's wall time before it).
export function jsonIn(text) {
  const start = text.indexOf('{');
  return JSON.parse(text.slice(start, text.lastIndexOf('}') + 1));
}

export const byteLength = (value) => Buffer.byteLength(typeof value === 'string' ? value : JSON.stringify(value));
