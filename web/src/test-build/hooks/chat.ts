// Test build only: the agent chat's history for the end-to-end tests.
import { agentSubscriptionHolders } from "@/ai/agent-service";
import { useMessageHistoryStore } from "@/ai/message-history";
import { registerTestHook } from "../register";

registerTestHook("chat", {
  history: () => JSON.parse(JSON.stringify(useMessageHistoryStore.getState().messages)),
  clear: () => useMessageHistoryStore.getState().clearMessages(),
  seed: (messages: ReturnType<typeof useMessageHistoryStore.getState>["messages"]) =>
    useMessageHistoryStore.setState({ messages }),
  subscriptionHolders: agentSubscriptionHolders,
});
