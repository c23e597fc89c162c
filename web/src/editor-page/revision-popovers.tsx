// The triggers and popovers drawn at text that a revision concerns: a word
// diff with accept and reject for a replacement, the text for a question.
import { diffWords } from "diff";
import { Bot, BotMessageSquare, Check, X } from "lucide-react";
import { motion } from "motion/react";
import type { ReactNode } from "react";
import { toast } from "sonner";
import { executeFunctionCall } from "@/ai/function-calls";
import { useRevisionsStore } from "@/ai/revisions";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { i18n } from "@/i18n";
import { logError } from "@/lib/log";

export const TRIGGER_SPRING = { type: "spring", stiffness: 120, damping: 8, mass: 0.8 } as const;

function RevisionTrigger({ icon }: { icon: ReactNode }) {
  return (
    <PopoverTrigger asChild>
      <motion.span
        contentEditable={false}
        className="mx-1 inline-flex size-4 cursor-pointer select-none items-center justify-center align-[-0.125em] [&>svg]:size-full"
        initial={{ scale: 1.2 }}
        animate={{ scale: 1 }}
        whileHover={{ scale: 1.2, color: "#3B82F6" }}
        transition={TRIGGER_SPRING}
      >
        {icon}
      </motion.span>
    </PopoverTrigger>
  );
}

/** The word diff of the current text against the proposed one, as drawn parts. */
export function WordDiff({ oldText, newText }: { oldText: string; newText: string }) {
  return (
    <>
      {diffWords(oldText, newText).map((part, index) => {
        if (part.added) {
          return (
            <span key={index} data-diff="added" className="border-b border-green-500">
              {part.value}
            </span>
          );
        }
        if (part.removed) {
          return (
            <span key={index} data-diff="removed" className="text-gray-500 line-through text-xs">
              {part.value}
            </span>
          );
        }
        return (
          <span key={index} data-diff="common">
            {part.value}
          </span>
        );
      })}
    </>
  );
}

/** Applies the revision in the document it was made for, then drops it; a failure is logged and shown. */
export function acceptRevision(function_id: string): void {
  const store = useRevisionsStore.getState();
  const revision = store.getRevision(function_id);
  if (!revision) return;
  executeFunctionCall(revision.function_name, revision.function_arguments, revision.function_id).catch(
    (failure: unknown) => {
      const message = failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
      void logError(`[acceptRevision] error: ${message}`);
      toast.error(
        i18n.t("components.revisions.accept_failed", {
          reason: failure instanceof Error ? i18n.t(failure.message) : String(failure),
        }),
      );
    },
  );
  store.removeRevision(function_id);
}

export function rejectRevision(function_id: string): void {
  const store = useRevisionsStore.getState();
  if (!store.getRevision(function_id)) return;
  store.removeRevision(function_id);
}

export function ReplaceTextRevisionPopover({
  original_text,
  replacing_text,
  comment,
  function_id,
}: {
  original_text: string;
  replacing_text: string;
  comment: string;
  function_id: string;
}) {
  return (
    <Popover>
      <RevisionTrigger icon={<Bot />} />
      <PopoverContent className="w-[28rem]" contentEditable={false}>
        <div>
          <WordDiff oldText={original_text} newText={replacing_text} />
        </div>
        <div className="mt-2 flex items-center justify-end gap-3">
          <span className="block text-xs font-bold">{comment}</span>
          <Check
            className="size-4 cursor-pointer hover:text-blue-500"
            role="button"
            onClick={() => acceptRevision(function_id)}
          />
          <X
            className="size-4 cursor-pointer hover:text-red-500"
            role="button"
            onClick={() => rejectRevision(function_id)}
          />
        </div>
      </PopoverContent>
    </Popover>
  );
}

export function QuestionPopover({ question }: { question: string }) {
  return (
    <Popover>
      <RevisionTrigger icon={<BotMessageSquare />} />
      <PopoverContent className="w-[28rem]" contentEditable={false}>
        {question}
      </PopoverContent>
    </Popover>
  );
}
