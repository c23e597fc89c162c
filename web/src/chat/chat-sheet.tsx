// The agent chat sheet's place in the frame; empty until the chat is built.
export function ChatSheet() {
  return null;
}
